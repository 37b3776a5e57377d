// Calls the sandbox marketplace with the public node-taobao-topclient library and prints
// what came back as one JSON object. The C++ test (TestSandboxNpmClient) checks the answers.
// Environment: SANDBOX_GATEWAY, APP_KEY, APP_SECRET, SESSION, NUM_IID, SKU_ID, KEYWORD.
// The library stamps requests with the local clock: run it with TZ=Asia/Shanghai.
'use strict';

const lib = require('node-taobao-topclient');
const TopClient = lib.default || lib;

const env = process.env;
const client = new TopClient({ appkey: env.APP_KEY, appsecret: env.APP_SECRET, REST_URL: env.SANDBOX_GATEWAY });
const impostor = new TopClient({ appkey: env.APP_KEY, appsecret: 'not-the-secret', REST_URL: env.SANDBOX_GATEWAY });

async function quantityOf(skuId) {
  const reply = await client.execute('taobao.item.skus.get', {
    fields: 'sku_id,num_iid,quantity,price,properties_name',
    num_iids: env.NUM_IID,
  });
  const sku = reply.skus.sku.find((s) => String(s.sku_id) === String(skuId));
  return { count: reply.skus.sku.length, quantity: sku ? sku.quantity : null, sku };
}

async function main() {
  const out = {};
  out.read = await quantityOf(env.SKU_ID);
  const write = await client.execute('taobao.item.quantity.update', {
    session: env.SESSION, num_iid: env.NUM_IID, sku_id: env.SKU_ID, quantity: 42, type: 1,
  });
  out.write = write.item;
  out.readBack = await quantityOf(env.SKU_ID);
  const search = await client.execute('taobao.items.onsale.get', {
    session: env.SESSION, fields: 'num_iid,title', q: env.KEYWORD, page_no: 1, page_size: 200,
  });
  out.search = { total: search.total_results, titles: (search.items ? search.items.item : []).map((i) => i.title) };
  try {
    await impostor.execute('taobao.item.skus.get', { fields: 'sku_id', num_iids: env.NUM_IID });
    out.impostor = { accepted: true };
  } catch (err) {
    out.impostor = { accepted: false, code: err.code, message: err.message };
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((err) => {
  process.stderr.write('client call failed: ' + (err && (err.stack || err.message || err)) + '\n');
  process.exit(1);
});
