/*
 * Builds the about box: the constructor sets up the designed form, keeps only the title and close
 * buttons on its frame, wires OK to close, and then fills in the title, icon and version through
 * Form_Load, which sizes the icon and the window with twipsToPixels.
 */
#include "server/frmAbout.h"

#include "server/AppIcon.h"
#include "server/ServerState.h"
#include "ui_frmAbout.h"

namespace server {

frmAbout::frmAbout(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::frmAbout>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    Form_Load();
}

frmAbout::~frmAbout() = default;

QString frmAbout::versionText() {
    // With major 5, minor 0 and revision 46 this reads 版本 5.0.46.
    return QStringLiteral("版本 %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

void frmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("关于 ") + kServerTitle);
    const QSize icon(twipsToPixels(600), twipsToPixels(400));
    ui->picIcon->setFixedSize(icon);
    ui->picIcon->setPixmap(appIcon().pixmap(icon.height(), icon.height()));
    ui->lblVersion->setText(versionText());
    setFixedSize(twipsToPixels(5730) - 8, twipsToPixels(3060) - 30);
}

// Esc reaches reject(), which closes the box as this does.
void frmAbout::cmdOK_Click() { close(); }

}  // namespace server
