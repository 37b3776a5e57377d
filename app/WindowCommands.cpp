/*
 * Creates every window command as a QAction owned by the given object and records each one in a
 * hash keyed by caption. make() converts the UTF-8 caption and sets the initial enabled state,
 * which stays off unless the call passes true. It stores the action under the caption it was made
 * with, so byCaption() still finds the action after setText() changes what it shows.
 */
#include "app/WindowCommands.h"

#include <QAction>

WindowCommands::WindowCommands(QObject *owner)
{
    runPlanMenu = make(owner, "执行同步计划(&G)");
    planSettingsMenu = make(owner, "设置同步计划(&P)...");
    credentials = make(owner, "配置淘宝授权证书(&K)...", true);
    exit = make(owner, "退出(&X)", true);

    sourceListMenu = make(owner, "显示源宝贝表列表(&V)");

    accountsMenu = make(owner, "店铺帐号管理(&A)...");
    sourceConfigMenu = make(owner, "配置源下载源(对方店铺)...");
    sourceDownloadMenu = make(owner, "下载源宝贝库存数据");
    targetConfigMenu = make(owner, "配置目标店铺下载源(我的店铺)...");
    targetDownloadMenu = make(owner, "下载目标宝贝库存数据");
    stockUploadMenu = make(owner, "上传库存到目标店铺(&U)");
    journal = make(owner, "同步记录", true);

    statisticsMenu = make(owner, "源与目标宝贝检查统计工具(&C)");
    uniquenessMenu = make(owner, "关联值自动检查工具(&O)");
    calculator = make(owner, "计算器(&C)", true);
    optimiseDatabase = make(owner, "对本机数据库进行优化...", true);
    checkDatabaseDriver = make(owner, "检查 SQLite 数据库驱动...", true);

    onlineHelp = make(owner, "联机帮助(&H)", true);
    webSite = make(owner, "官方网站(&K)", true);
    upgradeMenu = make(owner, "在线升级(&U)", true);
    feedback = make(owner, "意见反馈(&F)", true);
    about = make(owner, "关于(&A)...", true);

    sourceListButton = make(owner, "显示源宝贝列表");
    sourceConfigButton = make(owner, "配置源下载源(对方店铺)");
    // The button shows the menu's caption; the made caption tells the two apart.
    sourceDownloadButton = make(owner, "下载源宝贝库存数据(按钮)");
    // The lookup key stays the made caption, leaving the plain caption as the menu action's key
    // with no collision in the hash.
    sourceDownloadButton->setText(QStringLiteral("下载源宝贝库存数据"));
    sourceRefresh = make(owner, "刷新源");
    // The same pattern applies here: the key is 刷新源, so the plain 刷新 key remains
    // comparisonRefresh's.
    sourceRefresh->setText(QStringLiteral("刷新"));
    statisticsButton = make(owner, "源与目标宝贝检查统计工具");
    uniquenessButton = make(owner, "关联值自动检查工具");
    targetDataMenu = make(owner, "查看目标店铺当前用户所有已下载的数据");
    upgradeButton = make(owner, "在线升级", true);

    accountsButton = make(owner, "帐号管理");
    login = make(owner, "登录");
    targetConfigButton = make(owner, "配置目标下载源(我的店铺)");
    targetDownloadButton = make(owner, "下载目标店铺宝贝数据");
    stockUploadButton = make(owner, "上传库存到目标店铺");
    comparisonRefresh = make(owner, "刷新");
    list = make(owner, "执行商品上架");
    delist = make(owner, "执行商品下架");
    shortAuthorisation = make(owner, "获取短授权(更新价格需先获取短授权)");
    priceUpload = make(owner, "上传更新商品价格");

    targetDataButton = make(owner, "查看已下载目标数据");
    planSettingsButton = make(owner, "设置同步计划");
    runPlanButton = make(owner, "执行同步计划");
}

QAction *WindowCommands::make(QObject *owner, const char *caption, bool enabled)
{
    const QString text = QString::fromUtf8(caption);
    auto *action = new QAction(text, owner);
    action->setEnabled(enabled);
    // A repeated caption would replace the earlier hash entry, and byCaption() would then return
    // the later action; each action is still owned by owner.
    m_byCaption.insert(text, action);
    return action;
}
