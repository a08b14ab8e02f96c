/*
 * Makes menu entries whose row is a widget of their own instead of the menu's standard drawing.
 * The action stores the label and icon number and builds a row when a container asks for one, so
 * it can appear in more than one menu.
 */
#include "mirvok-components/menu_item_with_icon.hpp"

#include <QLabel>
#include <QWidgetAction>

#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"

namespace mirvok::components {

namespace {

constexpr BoxStyle kMenuItemRow{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .gap = rem(0.75),
    .padding = QMargins(rem(0.5), 0, rem(0.5), 0),
    .min_height = kMenuItemMinHeight,
    .text = TextStyle{.size_px = 13, .line_px = 18, .weight = 400},
};

class MenuItemAction final : public QWidgetAction {
  public:
    MenuItemAction(const QString& label, int icon, QObject* parent)
        : QWidgetAction(parent), label_(label), icon_(icon) {
        // The row is drawn from label_; this text is what code that reads the action sees.
        setText(label);
        setEnabled(true);
    }

  protected:
    // QWidgetAction calls this when the action is added to a widget container such as a menu,
    // which becomes the row's parent.
    QWidget* createWidget(QWidget* parent) override {
        return render_menu_item_with_icon(label_, icon_, parent);
    }

  private:
    QString label_;
    int icon_;
};

}  // namespace

QWidget* render_menu_item_with_icon(const QString& label, int icon, QWidget* parent) {
    auto* row = new Box(kMenuItemRow, parent);
    row->setObjectName(QStringLiteral("menu-item-with-icon"));
    row->add(menu_icon(icon, kMenuItemIconRem, row));
    auto* text = new QLabel(label, row);
    // Without this, QLabel guesses the format, and a label like "<b>x</b>" would lose its tags and
    // turn bold.
    text->setTextFormat(Qt::PlainText);
    text->setFont(text_font(*kMenuItemRow.text));
    row->add(text, true);
    return row;
}

QWidgetAction* menu_item_with_icon(const QString& label, int icon, QObject* parent) {
    return new MenuItemAction(label, icon, parent);
}

}  // namespace mirvok::components
