#!/usr/bin/env python3
"""Writes demo-seed.json: the sandbox's demo marketplace.

A supplier shop and the user's own shop whose items pair in every association mode:
same merchant codes with the same colours and sizes (with differing quantities and prices),
SKU merchant codes, style codes ("货号") that differ from the own merchant codes, items with
only a colour or only a size, items without SKUs, duplicates, empty codes, listed and unlisted
items. Deterministic: run it again and the file is the same.

    python3 sandbox/make-demo-seed.py > sandbox/demo-seed.json
"""
import json
import random

rng = random.Random(20240601)

COLOUR_PID, SIZE_PID, SHOE_PID, HEIGHT_PID = 1627207, 20509, 20549, 122216343
COLOURS = {"红色": 28326, "黑色": 28341, "白色": 28320, "藏青色": 28340, "卡其色": 28331,
           "灰色": 28334, "粉色": 3232480, "军绿色": 3232483}
SIZES = {"S": 28314, "M": 28315, "L": 28316, "XL": 28317, "XXL": 28318, "均码（成人）": 28383}
SHOE_SIZES = {"36": 3267943, "37": 3267944, "38": 3267945, "39": 3267946, "40": 3267947}
HEIGHTS = {"110cm": 28112, "120cm": 28113, "130cm": 28114, "140cm": 28115}
COLOUR_CODES = {"红色": "RD", "黑色": "BK", "白色": "WT", "藏青色": "NV", "卡其色": "KK",
                "灰色": "GY", "粉色": "PK", "军绿色": "GN"}

next_sku_id = [3100000000001]


def sku_id():
    value = next_sku_id[0]
    next_sku_id[0] += 1
    return value


def size_code(size):
    return {"均码（成人）": "F"}.get(size, size.replace("cm", ""))


def make_skus(code, colours, sizes, size_pid, size_name, price, colour_second=False):
    """SKUs of one item; `code` builds the SKU merchant code shared by both shops."""
    skus = []
    for colour in colours or [None]:
        for size in sizes or [None]:
            props, names, parts = [], [], [code]
            if colour:
                props.append(f"{COLOUR_PID}:{COLOURS[colour]}")
                names.append(f"{COLOUR_PID}:{COLOURS[colour]}:颜色分类:{colour}")
                parts.append(COLOUR_CODES[colour])
            if size:
                vid = {SIZE_PID: SIZES, SHOE_PID: SHOE_SIZES, HEIGHT_PID: HEIGHTS}[size_pid][size]
                entry = (f"{size_pid}:{vid}", f"{size_pid}:{vid}:{size_name}:{size}")
                if colour_second:
                    props.insert(0, entry[0])
                    names.insert(0, entry[1])
                else:
                    props.append(entry[0])
                    names.append(entry[1])
                parts.append(size_code(size))
            sku_code = "-".join(parts) if code else ""
            skus.append({"sku_id": 0, "properties": ";".join(props),
                         "properties_name": ";".join(names), "quantity": rng.randint(0, 60),
                         "price": price, "outer_id": sku_code, "barcode": sku_code})
    return skus


# (code, title, colours, sizes, size pid, size property name, price)
CLOTHES = [
    ("A1001", "纯棉圆领短袖T恤男夏季宽松", ["红色", "黑色", "白色"], ["S", "M", "L", "XL", "XXL"]),
    ("A1002", "春秋款连帽卫衣女韩版", ["灰色", "粉色", "黑色"], ["S", "M", "L", "XL"]),
    ("A1003", "高腰直筒牛仔裤女显瘦", ["藏青色", "黑色"], ["S", "M", "L", "XL", "XXL"]),
    ("A1004", "男士商务休闲衬衫长袖", ["白色", "藏青色", "卡其色"], ["M", "L", "XL", "XXL"]),
    ("A1005", "冬季加厚羽绒服中长款", ["黑色", "军绿色", "卡其色", "红色"], ["M", "L", "XL", "XXL"]),
    ("A1006", "针织开衫毛衣外套女", ["卡其色", "灰色", "粉色", "白色"], ["S", "M", "L"]),
    ("A1007", "运动速干短裤男跑步", ["黑色", "灰色", "藏青色"], ["M", "L", "XL", "XXL"]),
    ("A1008", "法式碎花连衣裙夏", ["红色", "白色", "粉色"], ["S", "M", "L", "XL"]),
    ("A1009", "工装休闲裤男宽松直筒", ["军绿色", "卡其色", "黑色"], ["M", "L", "XL", "XXL"]),
    ("A1010", "防晒衣女轻薄透气", ["白色", "粉色", "藏青色"], ["均码（成人）"]),
    ("A1011", "POLO衫男短袖翻领", ["白色", "黑色", "藏青色", "红色"], ["M", "L", "XL", "XXL"]),
    ("A1012", "西装外套女春秋小个子", ["黑色", "卡其色"], ["S", "M", "L", "XL"]),
    ("A1013", "冰丝阔腿裤女垂感", ["黑色", "卡其色", "白色"], ["S", "M", "L", "XL"]),
    ("A1014", "男士夹克外套秋季", ["黑色", "军绿色", "藏青色"], ["M", "L", "XL", "XXL"]),
    ("A1015", "半身裙女A字中长款", ["黑色", "卡其色", "粉色"], ["S", "M", "L"]),
    ("A1016", "家居服睡衣套装女", ["粉色", "灰色", "白色", "藏青色"], ["M", "L", "XL"]),
    ("A1017", "加绒卫裤男冬季", ["黑色", "灰色"], ["M", "L", "XL", "XXL"]),
]
SHOES = [("B2001", "小白鞋女百搭板鞋", ["白色", "黑色"], ["36", "37", "38", "39", "40"]),
         ("B2002", "老爹鞋女增高运动鞋", ["白色", "灰色", "粉色"], ["36", "37", "38", "39"])]
KIDS = [("C3001", "儿童纯棉套装夏季", ["红色", "藏青色"], ["110cm", "120cm", "130cm", "140cm"])]


def supplier_items():
    items, num_iid = [], 520000000001
    for code, title, colours, sizes in CLOTHES:
        price = f"{rng.choice([39, 49, 59, 69, 89, 129, 199])}.00"
        items.append(item(num_iid, "【源头】" + title, code, f"20000:3275069:品牌:源头工厂;13021751:{num_iid % 100000}:货号:{code}",
                          price, make_skus(code, colours, sizes, SIZE_PID, "尺码", price)))
        num_iid += 1
    for code, title, colours, sizes in SHOES:
        price = "79.00"
        items.append(item(num_iid, "【源头】" + title, code, f"13021751:{num_iid % 100000}:货号:{code}", price,
                          make_skus(code, colours, sizes, SHOE_PID, "鞋码", price)))
        num_iid += 1
    for code, title, colours, sizes in KIDS:
        price = "59.00"
        items.append(item(num_iid, "【源头】" + title, code, f"13021751:{num_iid % 100000}:货号:{code}", price,
                          make_skus(code, colours, sizes, HEIGHT_PID, "参考身高", price)))
        num_iid += 1
    # Only a colour (pairs by 货号+颜色); only a size, listed size first (主商家编码+SKU(尺码)).
    items.append(item(num_iid, "【源头】真丝方巾丝巾", "D4001", f"13021751:4001:货号:D4001", "35.00",
                      make_skus("D4001", ["红色", "白色", "藏青色"], [], SIZE_PID, "尺码", "35.00")))
    num_iid += 1
    items.append(item(num_iid, "【源头】纯色打底袜", "D4002", f"13021751:4002:货号:D4002", "15.00",
                      make_skus("D4002", [], ["S", "M", "L"], SIZE_PID, "尺码", "15.00")))
    num_iid += 1
    # Size listed before colour: the colour key comes from the second property.
    items.append(item(num_iid, "【源头】棒球帽男女同款", "D4003", f"13021751:4003:货号:D4003", "29.00",
                      make_skus("D4003", ["黑色", "白色"], ["均码（成人）"], SIZE_PID, "尺码", "29.00",
                                colour_second=True)))
    num_iid += 1
    # Without SKUs, and without any merchant code.
    items.append(item(num_iid, "【源头】帆布托特包", "E5001", "13021751:5001:货号:E5001", "45.00", [], num=120))
    num_iid += 1
    items.append(item(num_iid, "【源头】手工编织钥匙扣", "", "", "9.90",
                      make_skus("", ["红色", "黑色"], [], SIZE_PID, "尺码", "9.90")))
    num_iid += 1
    # A supplier duplicate: the same code and colours listed twice.
    items.append(item(num_iid, "【源头】纯棉圆领短袖T恤男(清仓)", "A1001",
                      f"13021751:{num_iid % 100000}:货号:A1001", "35.00",
                      make_skus("A1001", ["红色"], ["M", "L"], SIZE_PID, "尺码", "35.00")))
    return items


def item(num_iid, title, outer_id, props_name, price, skus, num=0, status="onsale",
         alias="", fenxiao=0):
    for sku in skus:
        sku["sku_id"] = sku_id()
    return {"num_iid": num_iid, "title": title, "outer_id": outer_id,
            "approve_status": status, "props_name": props_name, "property_alias": alias,
            "price": price, "num": num, "is_fenxiao": fenxiao, "skus": skus}


def own_copy(source, num_iid, index):
    """The own shop's listing of a supplier item: same SKUs, own stock, a margin on the price."""
    code = source["outer_id"]
    skus = []
    for sku in source["skus"]:
        copy = dict(sku)
        copy["quantity"] = max(0, sku["quantity"] + rng.choice([0, 0, -5, 3, 10, -sku["quantity"]]))
        copy["price"] = f"{float(sku['price']) * 1.3:.2f}"
        skus.append(copy)
    price = f"{float(source['price']) * 1.3:.2f}"
    title = source["title"].replace("【源头】", "")
    own_code, style = code, code
    if index % 5 == 3 and code:
        # An own merchant code: pairs with the supplier only through the style code (货号).
        own_code = "XM-" + code
        for sku in skus:
            sku["outer_id"] = sku["barcode"] = sku["outer_id"].replace(code, own_code, 1)
    props = f"20000:3275069:品牌:小美优选;13021751:{num_iid % 100000}:货号:{style}" if style else ""
    status = "instock" if index % 7 == 5 else "onsale"
    alias = ""
    if index == 0:
        alias = f"{COLOUR_PID}:{COLOURS['红色']}:酒红"
    return item(num_iid, title, own_code, props, price, skus,
                num=source["num"], status=status, alias=alias, fenxiao=1 if index == 4 else 0)


def own_items(supplier):
    items, num_iid = [], 530000000001
    for index, source in enumerate(supplier):
        if "清仓" in source["title"]:
            continue
        own = own_copy(source, num_iid, index)
        if index == 2:
            own["skus"] = own["skus"][:-2]  # two supplier SKUs not sold here
        if index == 6:
            own["skus"].append(dict(own["skus"][0], sku_id=0, quantity=4,
                                    properties=own["skus"][0]["properties"] + ";1627207:99999",
                                    properties_name=own["skus"][0]["properties_name"]))
        items.append(own)
        num_iid += 1
    # The same supplier item listed twice in the own shop: duplicated association values.
    twin = own_copy(supplier[0], num_iid, 1)
    twin["title"] = "【爆款】" + twin["title"]
    items.append(twin)
    num_iid += 1
    items.append(item(num_iid, "店铺自营保温杯", "Z9001", "13021751:9001:货号:Z9001", "68.00",
                      make_skus("Z9001", ["白色", "黑色"], [], SIZE_PID, "尺码", "68.00")))
    for own in items:
        for sku in own["skus"]:
            if sku["sku_id"] == 0:
                sku["sku_id"] = sku_id()
    return items


def add_edge_pairs(supplier, own):
    """Two more pairs for the guided demo, added last so every earlier ID stays as it was: an
    item the supplier has sold out (the own shop still offers it), and one whose own merchant
    code differs from the supplier's only in letter case (codes pair ignoring Latin case)."""
    ids = iter(range(3100000100001, 3100000200000))
    cases = [("F6001", "F6001", "【源头】亚麻衬衫女宽松", [0, 0, 0, 0], [6, 12, 3, 9]),
             ("G7001", "g7001", "【源头】针织背心男", [25, 14, 8, 31], [20, 14, 11, 31])]
    for supplier_code, own_code, title, supplier_stock, own_stock in cases:
        shops = ((supplier, supplier_code, title, supplier_stock, "49.00"),
                 (own, own_code, title.replace("【源头】", ""), own_stock, "63.70"))
        for items, code, item_title, stock, price in shops:
            skus = make_skus(code, ["白色", "藏青色"], ["M", "L"], SIZE_PID, "尺码", price)
            for sku, quantity in zip(skus, stock):
                sku["sku_id"], sku["quantity"] = next(ids), quantity
            num_iid = items[-1]["num_iid"] + 1
            items.append({"num_iid": num_iid, "title": item_title, "outer_id": code,
                          "approve_status": "onsale",
                          "props_name": f"13021751:{num_iid % 100000}:货号:{supplier_code}",
                          "property_alias": "", "price": price, "num": 0, "is_fenxiao": 0,
                          "skus": skus})


def add_single_variant_pair(supplier, own):
    """A single-variant product without SKUs, sold by both shops under the same merchant code
    with different stock: its quantity syncs as one item-level row. Added last, as above."""
    for items, title, num, price in ((supplier, "【源头】陶瓷马克杯(单品)", 35, "25.00"),
                                     (own, "陶瓷马克杯(单品)", 20, "32.50")):
        num_iid = items[-1]["num_iid"] + 1
        items.append({"num_iid": num_iid, "title": title, "outer_id": "H8001",
                      "approve_status": "onsale", "props_name": "13021751:8001:货号:H8001",
                      "property_alias": "", "price": price, "num": num, "is_fenxiao": 0,
                      "skus": []})


supplier = supplier_items()
own = own_items(supplier)
add_edge_pairs(supplier, own)
add_single_variant_pair(supplier, own)
seed = {
    "applications": [
        {"app_key": "21800001", "app_secret": "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e", "name": "演示应用一"},
        {"app_key": "21800002", "app_secret": "a4c8e2f6b0d4a8c2e6f0b4d8a2c6e0f4", "name": "演示应用二"},
    ],
    "shops": [
        {"nick": "源头工厂服饰", "domain": "yuantou", "search_layout": "current", "items": supplier},
        {"nick": "小美的衣橱", "domain": "xiaomei", "search_layout": "current", "items": own},
    ],
    "members": [
        {"name": "小美的衣橱", "password": "demo1234", "shop": "小美的衣橱", "sessions": [
            {"key": "6100demo0seller0item00000000000000000001", "scopes": ["item"]},
            {"key": "6100demo0seller0price0000000000000000002", "scopes": ["item", "price"]}]},
        {"name": "小美的衣橱:客服01", "password": "demo1234", "shop": "小美的衣橱", "sessions": []},
        {"name": "源头工厂服饰", "password": "demo1234", "shop": "源头工厂服饰", "sessions": [
            {"key": "6100demo0supplier0item000000000000000003", "scopes": ["item"]}]},
        {"name": "路人买家", "password": "demo1234", "shop": "", "sessions": []},
    ],
}
print(json.dumps(seed, ensure_ascii=False, indent=1))
