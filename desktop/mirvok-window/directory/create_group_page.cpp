/*
 * Builds the group creation form and turns a click on its button into a worker command. The name
 * input and the picks belong to the directory feature: the form takes the input into its layout
 * and reads the picks, keeping only its labels and button as members. Nothing here watches the
 * picks or the name, so sync() has to be called after either changes for the count and the button
 * to follow.
 */
#include "mirvok-window/directory/create_group_page.hpp"

#include <QLineEdit>

#include <string>
#include <vector>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::rem;

// With 2 picked, " A " enables the button and "  " does not; with 0 picked no name does.
bool create_group_enabled(std::size_t picked, const QString& name) {
    return picked != 0 && !name.trimmed().isEmpty();
}

QString picked_count_text(std::size_t picked) {
    return QStringLiteral("已选 %1 人").arg(picked);
}

// Reads the name and picks at call time, and a missing input counts as an empty name. Neither is
// cleared here: both stay until the GroupCreated event, so a failed creation can be tried again
// with the same entries.
void create_group(WindowServices& services, DirectoryFeature& directory) {
    QLineEdit* input = directory.group_name_input();
    const QString name = input ? input->text().trimmed() : QString();
    if (name.isEmpty()) {
        return;
    }
    // The set yields its ids sorted and without duplicates. They are copied, so the selection
    // itself stays intact.
    std::vector<std::string> ids(directory.new_group_selection.begin(),
                                 directory.new_group_selection.end());
    services.post_command(
        std::make_unique<core::WorkerRequest::CreateGroup>(name.toStdString(), std::move(ids)));
}

CreateGroupForm::CreateGroupForm(WindowServices& services, DirectoryFeature& directory,
                                 QWidget* parent)
    : Box(BoxStyle{.gap = rem(0.5),
                   .padding = QMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5)),
                   .min_width = 0},
          parent),
      directory_(directory) {
    setObjectName(QStringLiteral("create-group-form"));
    if (QLineEdit* input = directory_.group_name_input()) {
        // Qt hides a widget when its parent changes, so show() has to follow or the input would
        // stay invisible in the form.
        input->setParent(this);
        input->show();
        add(input);
    }
    auto* row = new Box(BoxStyle{.direction = Qt::Horizontal,
                                 .centre_cross = true,
                                 .space_between = true,
                                 .gap = rem(0.5),
                                 .min_width = 0},
                        this);
    count_ = components::muted_text(picked_count_text(0), row);
    count_->setObjectName(QStringLiteral("create-group-count"));
    row->add(count_, true);
    create_ = new components::Button(components::ButtonLook::Emphasised, row);
    create_->setObjectName(QStringLiteral("create-group"));
    create_->set_label(QStringLiteral("创建群聊"));
    row->add(create_);
    add(row);
    empty_ = components::muted_text(qtext(kNoCandidatesText), this);
    empty_->setObjectName(QStringLiteral("create-group-empty"));
    add(empty_);
    // The form is the connection's context, so the connection ends with it. `services` is captured
    // by reference and must outlive the form.
    QObject::connect(create_, &QAbstractButton::clicked, this, [this, &services] {
        create_group(services, directory_);
        services.request_render();
    });
}

// Brings the labels and button in line with the current picks and name. The button gets the raw
// text, since create_group_enabled does the trimming.
void CreateGroupForm::sync(bool any_candidate) {
    const std::size_t picked = directory_.new_group_selection.size();
    count_->set_text(picked_count_text(picked));
    QLineEdit* input = directory_.group_name_input();
    create_->setEnabled(create_group_enabled(picked, input ? input->text() : QString()));
    empty_->setVisible(!any_candidate);
}

}  // namespace mirvok::window
