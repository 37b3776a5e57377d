#pragma once

#include <QDialog>

// A borderless picture with the version; a click anywhere or Ctrl+W closes it.
class AboutBox final : public QDialog
{
    Q_OBJECT

public:
    AboutBox(const QString &versionText, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_versionText;
};
