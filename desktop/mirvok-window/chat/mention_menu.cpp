#include "mirvok-window/chat/mention_menu.hpp"
#include "mirvok-window/qt_text.hpp"

#include <QAction>
#include <QMenu>

#include "mirvok-components/button.hpp"
#include "mirvok-components/typography.hpp"

namespace mirvok::window {
std::vector<Mention> collect_mention_candidates(std::span<const core::DirectoryEntry> members,
                                                std::string_view own_uid) {
    std::vector<Mention> candidates;
    for (const core::DirectoryEntry& member : members) {
        // A suspended member record is one on the group blacklist.
        if (member.key.channel_id != own_uid && !member.suspended) {
            candidates.emplace_back(member.key.channel_id, member.name);
        }
    }
    return candidates;
}

QMenu* build_mention_menu(const std::vector<Mention>& candidates, MentionMenuHandlers handlers,
                          QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mention-member-menu"));
    QObject::connect(menu->addAction(QStringLiteral("所有人")), &QAction::triggered, menu,
                     [everyone = handlers.everyone] { everyone(); });
    for (const Mention& candidate : candidates) {
        QObject::connect(menu->addAction(qtext(candidate.second)), &QAction::triggered, menu,
                         [member = handlers.member, candidate] { member(candidate); });
    }
    return menu;
}

QString mention_chip_id(const std::string& uid) {
    return QStringLiteral("remove-mention-") + qtext(uid);
}

components::Button* render_mention_chip(const Mention& mention, bool send_in_flight,
                                        std::function<void(const std::string&)> remove,
                                        QWidget* parent) {
    auto* chip = components::with_button_text(
        new components::Button(components::ButtonLook::Default, parent),
        QStringLiteral("@") + qtext(mention.second) + QStringLiteral(" ×"));
    chip->setObjectName(mention_chip_id(mention.first));
    chip->setEnabled(!send_in_flight);
    QObject::connect(chip, &QAbstractButton::clicked, chip,
                     [remove = std::move(remove), uid = mention.first] { remove(uid); });
    return chip;
}

}  // namespace mirvok::window
