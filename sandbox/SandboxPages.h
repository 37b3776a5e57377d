#pragma once

#include "sandbox/FormDecoding.h"
#include "sandbox/HttpMessage.h"
#include "sandbox/SandboxState.h"

#include <QHash>

// The web pages of the sandbox marketplace (everything that is not the API):
// - authorisation: /container?appkey=K[&scope=…] (login frame, phone check, consent, the
//   answer "top_appkey=…&top_session=…", or an error_description page) and the member login
//   page /member/login.jhtml (TPL_username, TPL_password, J_SafeLoginCheck, J_SubmitStatic,
//   picture code), switched per member by the seed's login_challenges;
// - tower: /remoteip.htm and the quota page /FerrowPDR/getflow.asp?codeid=NAME;
// - shop search pages in the current, mall and old layouts, paged, at
//   http://DOMAIN.shop.localhost:PORT/search.htm (mall: DOMAIN.mall.localhost) or
//   /shop/DOMAIN/search.htm, and item pages /item.htm?id=N.
class SandboxPages
{
public:
    explicit SandboxPages(SandboxState &state);

    SandboxHttpResponse handle(const SandboxHttpRequest &request,
                               const FormDecoding::Pairs &params);

    // The tower relay counts the calls of each account for the quota page.
    void countTowerCall(const QString &codeId);

private:
    SandboxHttpResponse container(const SandboxHttpRequest &request,
                                  const FormDecoding::Pairs &params);
    SandboxHttpResponse loginPage(const FormDecoding::Pairs &params, const QString &message);
    SandboxHttpResponse login(const FormDecoding::Pairs &params);
    SandboxHttpResponse shopSearch(const SandboxHttpRequest &request, const SandboxShop &shop,
                                   bool rootPath);
    SandboxHttpResponse itemPage(const FormDecoding::Pairs &params);

    SandboxState &m_state;
    QHash<QString, int> m_towerCalls;
};
