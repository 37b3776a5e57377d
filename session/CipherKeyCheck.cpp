/*
 * Compares the installation secret's fingerprint with the one kept as a parameter and, when they
 * differ, empties the enciphered credentials written under the other key and records the new
 * fingerprint. verify reads the stored value, collect lists which credential values are non-empty
 * so the user can be told, and record clears them and writes the fingerprint in one transaction.
 * Lost::message turns the collected list into the text shown to the user.
 */
#include "session/CipherKeyCheck.h"

#include "store/InstallSecret.h"
#include "store/ParameterStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

bool collect(QSqlDatabase db, CipherKeyCheck::Lost *lost, QString *error)
{
    QSqlQuery query(db);
    // One query object is reused for each statement; the first failure sets the engine's text and
    // stops the collection.
    if (!query.exec(u"select count(*) from _AppKey where AppSecret<>''"_s) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    lost->appSecret = query.value(0).toInt() > 0;
    if (!query.exec(u"select UserName from _Account where Password<>'' order by Uniqid"_s)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        lost->accounts.append(query.value(0).toString());
    if (!query.exec(u"select count(*) from _Parameter where NM=%1 and ParaValue<>''"_s.arg(
            CipherKeyCheck::kAlertUrlCode)) ||
        !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    lost->alertUrl = query.value(0).toInt() > 0;
    return true;
}

// Records the fingerprint, clearing the values stored under another key when `clear`.
bool record(QSqlDatabase db, const QString &fingerprint, bool clear, QString *error)
{
    db.transaction();
    QSqlQuery query(db);
    ParameterStore parameters(db);
    // With clear false no row is touched and only the fingerprint is written; otherwise && stops
    // at the first failing update, whose error is still in the shared query. Session keys are
    // emptied too, though Lost does not list them.
    bool ok = !clear || (query.exec(u"update _AppKey set AppSecret='' where AppSecret<>''"_s) &&
                         query.exec(u"update _Account set Password='' where Password<>''"_s) &&
                         query.exec(u"update _Account set SessionKey='' where SessionKey<>''"_s) &&
                         query.exec(u"update _Parameter set ParaValue='' where NM=%1"_s.arg(
                             CipherKeyCheck::kAlertUrlCode)));
    if (!ok)
        *error = query.lastError().text();
    ok = ok &&
         parameters.seed(CipherKeyCheck::kFingerprintCode, QString(), u"密钥校验值"_s, error) &&
         parameters.write(CipherKeyCheck::kFingerprintCode, fingerprint, error);
    if (ok && db.commit())
        return true;
    // Only a commit failure still needs its text here; earlier steps have already set error.
    if (ok)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

} // namespace

QString CipherKeyCheck::Lost::message(const QString &secretFileName) const
{
    // Each lost credential adds one line after a CRLF, with accounts in the Uniqid order that
    // collect read them.
    QString text = u"未找到与本机数据库匹配的密钥文件 "_s + secretFileName +
                   u",数据库中加密保存的以下凭据无法解密,已被清除,请重新输入:"_s;
    if (appSecret)
        text += u"\r\n  自定义淘宝授权应用证书的 App Secret (配置淘宝授权证书)"_s;
    for (const QString &account : accounts)
        text += u"\r\n  店铺帐号 "_s + account + u" 的密码 (店铺帐号管理)"_s;
    if (alertUrl)
        text += u"\r\n  同步提醒接收地址 (设置同步计划, 或 stocksync config set notify-url -)"_s;
    return text;
}

std::optional<CipherKeyCheck::Lost> CipherKeyCheck::verify(QSqlDatabase db,
                                                           const InstallSecret &secret,
                                                           bool secretIsNew, QString *error)
{
    const QString fingerprint = secret.fingerprint();
    const QString stored = ParameterStore(db).read(kFingerprintCode, error);
    // ParameterStore::read reports failure only through error, so error must be non-null and empty
    // when verify is called.
    if (!error->isEmpty())
        return std::nullopt;
    if (stored == fingerprint)
        return Lost();

    Lost lost;
    // An older database without a fingerprint was written under the secret it has now,
    // unless that secret was only just made.
    const bool otherKey = !stored.isEmpty() || secretIsNew;
    if (otherKey && !collect(db, &lost, error))
        return std::nullopt;
    // Rows are cleared only when collect found at least one non-empty value; either way the new
    // fingerprint is recorded.
    if (!record(db, fingerprint, !lost.isEmpty(), error))
        return std::nullopt;
    return lost;
}
