/*
 * Applies the application-wide style and font substitutions, guarded by a static flag so that a
 * second call changes nothing.
 */
#include "mirvok-components/kit.hpp"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "mirvok-components/theme.hpp"

namespace mirvok::components {

void init_component_kit(QApplication& app) {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {cjk});
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei UI"), {cjk});
    QFont::insertSubstitutions(QStringLiteral("Segoe UI Emoji"),
                               {QStringLiteral("Noto Color Emoji")});
    // Comes last, so the style and the substitutions are already in place when the kit is marked
    // as initialised.
    mark_kit_initialised();
}

}  // namespace mirvok::components
