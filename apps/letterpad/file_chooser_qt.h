#pragma once

// The platform's file chooser as a Qt file dialog, window-modal over the
// app's window (the system's own dialog where the desktop offers one). The
// documents the app reads are offered first; every file can be chosen. It
// starts in the home folder, then in the folder the last file came from
// (kept in the user defaults).
//
// Limits: one file per choice; the window is blocked while the dialog shows.

#include <QFileDialog>
#include <QPointer>

#include <letterpad/platform/file_chooser.h>

class QWidget;

namespace letterpad::desktop {

class FileChooserQt final : public platform::FileChooser {
  public:
    explicit FileChooserQt(QWidget* parent);
    void chooseFileToOpen(const platform::FileChooserRequest& request,
                          Completion completion) override;
    // The dialog while it shows (tests answer it as a user would).
    QFileDialog* dialog() const { return dialog_; }
    // The folder the next dialog starts in.
    static QString startFolder();
    static constexpr const char* kLastFolderKey = "lastOpenFolder";

  private:
    QPointer<QWidget> parent_;
    QPointer<QFileDialog> dialog_;
};

}  // namespace letterpad::desktop
