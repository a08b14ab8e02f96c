#include "mirvok-window/window_tasks.hpp"

#include <QFileDialog>

#include <memory>

namespace mirvok::window {

FilePrompt qt_file_prompt(std::function<QWidget*()> parent) {
    return [parent = std::move(parent)](const QString& title, FilePromptReply reply) {
        QWidget* over = parent();
        if (over == nullptr) {
            reply(FilePromptFailed{});
            return;
        }
        auto* dialog = new QFileDialog(over, title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The reply is taken by whichever of the three ends comes first.
        auto pending = std::make_shared<FilePromptReply>(std::move(reply));
        const auto answer = [pending](FilePromptAnswer value) {
            if (*pending) {
                std::exchange(*pending, nullptr)(std::move(value));
            }
        };
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [answer](const QStringList& files) {
                             std::vector<std::filesystem::path> paths;
                             for (const QString& file : files) {
                                 paths.emplace_back(file.toStdString());
                             }
                             answer(std::move(paths));
                         });
        QObject::connect(dialog, &QDialog::rejected, dialog,
                         [answer] { answer(std::vector<std::filesystem::path>{}); });
        QObject::connect(dialog, &QObject::destroyed, [answer] { answer(FilePromptFailed{}); });
        dialog->open();
    };
}

}  // namespace mirvok::window
