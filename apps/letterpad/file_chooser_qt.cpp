/*
 * Opens one existing file in a window-modal QFileDialog that deletes itself on close, and hands
 * the chosen path, or nothing, to the caller's completion later on the main queue. Each accepted
 * choice stores that file's folder under kLastFolderKey, which startFolder reads back for the next
 * dialog.
 */
#include "file_chooser_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <memory>

#include <letterpad/platform/defaults.h>
#include <letterpad/platform/runloop.h>

namespace letterpad::desktop {

FileChooserQt::FileChooserQt(QWidget* parent) : parent_(parent) {}

QString FileChooserQt::startFolder() {
    // Falls back to the home folder when the key is unset or the stored path no longer names a
    // directory.
    if (auto last = platform::UserDefaults::standard().stringForKey(kLastFolderKey);
        last && QFileInfo(QString::fromStdString(*last)).isDir()) {
        return QString::fromStdString(*last);
    }
    return QDir::homePath();
}

void FileChooserQt::chooseFileToOpen(const platform::FileChooserRequest& request,
                                     Completion completion) {
    auto* dialog = new QFileDialog(parent_, QString::fromStdString(request.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const auto& pattern : request.patterns) {
        patterns << QString::fromStdString(pattern);
    }
    QStringList filters;
    // Without patterns only "All files (*)" is offered; patterns "*.pdf" and "*.txt" under the
    // name "Documents" give "Documents (*.pdf *.txt)" first.
    if (!patterns.isEmpty()) {
        filters << QString::fromStdString(request.filterName) + " (" + patterns.join(' ') + ")";
    }
    filters << QStringLiteral("All files (*)");
    dialog->setNameFilters(filters);
    dialog->setDirectory(startFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Answered once, whichever way the dialog closes (Open, Cancel, Escape).
    auto answer = std::make_shared<Completion>(std::move(completion));
    // Cancel, Escape or an empty selection answer std::nullopt; the completion is posted to the
    // main queue rather than called inside the finished signal.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        std::optional<std::filesystem::path> file;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            file = std::filesystem::path(chosen.front().toStdString());
            platform::UserDefaults::standard().setString(
                QFileInfo(chosen.front()).absolutePath().toStdString(), kLastFolderKey);
            platform::UserDefaults::standard().synchronize();
        }
        if (*answer) {
            platform::MainQueue::async([answer, file] { (*answer)(file); });
        }
    });
    // dialog_ is a QPointer, so it reads null once the dialog is deleted on close; open() returns
    // at once.
    dialog_ = dialog;
    dialog->open();
}

}  // namespace letterpad::desktop
