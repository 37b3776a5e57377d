#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QSqlDatabase>

class AddUrlDialog;
class AppConfig;
class ConfigurationWindow;
class DebugLog;
class PipelineEngine;
class Prompter;
struct SessionSettings;

// Connects a configuration window to item discovery: its "搜索添加宝贝链接" button opens the
// add-URL dialog for the window's side and first ticked group; its "下载当前店铺宝贝列表" menu
// starts the shop list download on an engine of the window's own, so it neither waits for
// nor blocks the main window's jobs; the window's progress panel shows it, and closing the
// window cancels it. Every reference must outlive this object.
class ItemDiscovery final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemDiscovery)

public:
    ItemDiscovery(ConfigurationWindow &window, QSqlDatabase db, const AppConfig &config,
                  const SessionSettings &settings, DebugLog &log, Prompter &prompter,
                  QObject *parent = nullptr);
    ~ItemDiscovery() override;

    // Called after a completed shop list download (the main window's quota box).
    void setQuotaRefresher(std::function<void()> refresh) { m_refreshQuota = std::move(refresh); }

    // The engine of the shop list download.
    PipelineEngine &engine() { return *m_engine; }

    // The add-URL dialog, created on first use and kept.
    AddUrlDialog *dialog();

    // The window's two commands; public for the tests. `exec` false prepares the dialog and
    // shows it without waiting (tests drive it), true shows it modally.
    void openSearchDialog(bool exec = true);
    void downloadShopList(int listKind);

private:
    ConfigurationWindow &m_window;
    QSqlDatabase m_db;
    const AppConfig &m_config;
    const SessionSettings &m_settings;
    std::unique_ptr<PipelineEngine> m_engine;
    DebugLog &m_log;
    Prompter &m_prompter;
    AddUrlDialog *m_dialog = nullptr;
    std::function<void()> m_refreshQuota;
};
