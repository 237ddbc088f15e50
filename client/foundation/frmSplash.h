#pragma once
// The splash window shown while the start-up checks run.

#include "client/foundation/MdiForm.h"

#include <QWidget>

class QProgressBar;

namespace Ui {
class frmSplash;
}

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    QProgressBar* prgBar() const;

private:
    FormUi<Ui::frmSplash> ui;
};

// The product picture (splash and login window), drawn so no image file is needed.
QPixmap productPicture(const QSize& size);
