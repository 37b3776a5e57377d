#pragma once

#include <QWidget>

// The borderless start-up picture with "Loading..." at the bottom left.
class SplashWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
