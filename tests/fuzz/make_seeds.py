#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets to tests/data/fuzz/<target>/.

The seeds are cases of the unit tests, laid out the way each target reads its
input (FuzzedDataProvider): strings from the front, each ended by a backslash and
another character, a backslash inside one doubled; numbers and flags from the end,
the one read first last. Run it again after changing a target's input layout.
"""
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "fuzz"


def s(text):
    """One string as ConsumeRandomLengthString reads it."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\\", b"\\\\") + b"\\|"


def raw(text):
    return text.encode("latin-1") if isinstance(text, str) else text


def tail(*values):
    """Bytes read from the end, given in the order the target reads them."""
    return bytes(v & 0xFF for v in reversed(values))


QUOTE = "#\xD2\xFD\xBA\xC5"  # "#引号" in GBK


def text_seeds():
    # (text, begin, end, start, ignoreCase) from the TextBetween cases and
    # (text, begin, end) from the TextsBetween ones.
    cases = [
        ("<b>x</b><b>y</b>", "<b>", "</b>", 0, False),
        ("]a[b", "[", "]", 0, False),
        ("ab]c]", "", "]", 0, False),
        ("[ab]", "[", "", 0, False),
        ('href="/a" x', "href=" + QUOTE, QUOTE, 0, False),
        ("[a][b]", "[", "]", 4, False),
        ("<B>x</b>", "<b>", "</B>", 0, True),
        ("\xB0[x]\xB0]y[z\xB0]]", "[", "]", 0, False),
        ("http://x/?a=[1]&b=[2]", "[", "]", 0, False),
        ("[][ \xA1\xA1][3]", "[", "]", 0, False),
        ("[[1]]", "[", "]", 0, False),
        ("|a|b|", "|", "|", 0, False),
        ("a]b]", "", "]", 0, False),
    ]
    seeds = {}
    for i, (text, begin, end, start, ignore) in enumerate(cases):
        options = [(0, b"", b""), (5, b"<", b">")]
        for j, (max_len, prefix, suffix) in enumerate(options):
            body = s(begin) + s(end) + s(prefix) + s(suffix) + raw(text)
            # ignoreCase, withBegin, withEnd, far start?, start, maxLength
            seeds[f"case{i:02}_{j}"] = body + tail(ignore, j, j, 0, start, max_len)
    return seeds


def cookie_seeds():
    headers = [
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=1; path=/; HttpOnly\r\nContent-Type: text/html\r\n"
        "Set-Cookie:  theme=dark \r\n\r\n",
        "X-Set-Cookie-Hint: a; b\r\nSet-Cookie: c=3\r\n",
        "Set-Cookie: a=1\r\nSet-Cookie: a=1\r\n",
        "a=1; b=2; a=1; a=2",
    ]
    merges = [
        ("a=1; b=2", "b=3"),
        ("a=1; b=2", "a=deleted"),
        ("a = 1 ;b=x\xA1\xA1y", "c= 3"),
        ("", "c=1; c=1"),
        ("a=1; a=2", ""),
        ("b=2;  a=1; b=2", ""),
        (" sid \xA1\xA1=1", "sid=a=b"),
    ]
    seeds = {}
    for i, (sent, received) in enumerate(merges):
        seeds[f"case{i:02}"] = s(sent) + s(received) + s("; ") + raw(headers[i % len(headers)])
    return seeds


def url_seeds():
    addresses = [
        "http://Example.COM/List?Page=1#Top",
        "HTTPS://a.com",
        "https://a.com:8443/x",
        "a.com/x/y",
        "A.com:8080",
        "a.com:\xA3\xB8\xA3\xB1/x",
        "http://a.com:abc/",
        "http://a.com:99999999999999/",
        "http://",
        "a.com/go?to=http://b.com/x",
        "http://tp/x",
        "httpsfoo.com/x",
        "ftp://a.com/x",
        "http://\xD6\xD0\xCE\xC4.com/\xD6\xD0",
    ]
    return {f"case{i:02}": raw(a) for i, a in enumerate(addresses)}


def header_seeds():
    blocks = [
        "HTTP/1.1 404 Not Found\nset-cookie: s=1; path=/\n"
        "SET-COOKIE: a=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT\nContent-Length: 5\n\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
        "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n"
        "Connection: close\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/final\r\nSet-Cookie: r=1\r\n\r\n",
        "HTTP/1.1 200 OK\r\n" + "".join(f"Set-Cookie: c{i}=1; path=/\r\n" for i in range(40)) + "\r\n",
        "HTTP/1.1 400 Bad\r\n\r\n",
    ]
    seeds = {}
    for i, block in enumerate(blocks):
        for end_at_header in (0, 1):
            seeds[f"case{i:02}_{end_at_header}"] = s("a=1; b = 2") + raw(block) + tail(end_at_header)
    return seeds


def board_page(ids, crlf="\r\n"):
    page = "<html><ul>" + crlf
    for n in ids:
        page += f'<li id={n}><a href="/t/{n}">Title {n}</a></li>' + crlf
    return page + "</ul></html>"


def page_seed(page, pattern, template, before="<ul>", after="</ul>", marker="", name="board",
              mode=0, gbk=True, title=3, article_id=1, other=2, last_id=0, include="",
              exclude="", clean=False):
    body = (s(name) + s(marker) + s(before) + s(after) + s(pattern) + s(template) + s(include)
            + s(exclude) + raw(page))
    # gbk, mode, title group, id group, other group, last id, clean titles (each one byte)
    return body + tail(gbk, mode, title + 2, article_id + 2, other + 2, last_id + 2, clean)


def page_seeds():
    board = r'<li id=(\d+)><a href="(.*?)">(.*?)</a>'
    template = "http://bbs.example[2]?id=[1]"
    return {
        "new_scheme": page_seed(board_page([3, 2, 1]), board, template),
        "newest_first_marker": page_seed(board_page([5, 4, 3, 2, 1]), board, template,
                                         marker="Title 3"),
        "oldest_first_marker": page_seed(board_page([1, 2, 3, 4, 5]), board, template,
                                         marker="Title 2", mode=1),
        "compare_ids": page_seed(board_page([7, 3, 9, 1]), board, template, mode=2, last_id=3),
        "ids_beyond_32_bits": page_seed(
            '<ul><li id=3000000001><a href="/t/a">A</a></li><li id=2999999999>'
            '<a href="/t/b">B</a></li><li id=x><a href="/t/c">C</a></li></ul>',
            board, template, mode=2, last_id=250),
        "hostile_titles": page_seed("<b>it's (new);</b>$<b>a'; drop table info; --</b>$",
                                    "<b>(.*?)</b>", "http://a/'[1]", before="", after="$",
                                    name="it's", title=1, other=1),
        "utf8_page": page_seed("<ul><li id=1><a href=\"/t/1\">\u4e2d\u6587</a></li></ul>"
                               .encode("utf-8"), board, template, gbk=False),
        "gbk_page": page_seed(b'<ul><li id=1><a href="/t/1">\xD6\xD0\xCE\xC4</a></li></ul>',
                              board, "[3][abc][ 1 ][]\xD6[1]", marker="\xD6\xD0"),
        "keywords_clean_titles": page_seed(
            '<ul><li id=3><a href="/t/3"><font color=red>Title</font> 3 &amp; x</a></li>'
            '<li id=2><a href="/t/2">Title&nbsp;2</a></li>'
            '<li id=1><a href="/t/1">&#84;itle 1</a></li></ul>',
            board, template, marker="Title 1", include="title 2\n/Title [3]/",
            exclude="\xA3\xF8", clean=True),
    }


def channel_url_seeds():
    """A channel URL of each service on the first line, a hostile title after it."""
    urls = [
        "mailtos://me%40x.example:p%40ss@smtp.example:465?to=a@b.example,c@d.example&from=v@x.example",
        "mailto://host?to=a@b.example&tls=no",
        "json://u:p@127.0.0.1:8080/hook/in",
        "ntfy://user:pw@[::1]:81/topic",
        "ntfy://topic",
        "tgram://123456:ABC-def/-100/200",
        "wecombot://key",
        "dingtalk://tok?secret=SEC1",
        "feishu://tok?secret=s",
        "discord://1/tok",
    ]
    title = "<b>x</b> [a](http://e) @all \u6807\u9898\r\n\"q\"".encode("utf-8")
    return {f"seed{i:02}": url.encode("utf-8") + b"\n" + title for i, url in enumerate(urls)}


def scheme_file_seeds():
    # The example files as they are, and small files near the reader's checks.
    seeds = {path.stem: path.read_bytes()
             for path in sorted((ROOT.parents[2] / "docs" / "examples").glob("*.toml"))}
    board = ("[[scheme]]\nname = '\u8bba\u575b'\nurl = 'http://bbs.example/f'\n"
             "encoding = 'gbk'\nbefore = '<ul>'\nafter = ''\n"
             "pattern = '<li id=(\\d+)><a href=\"(.*?)\">(.*?)</a>'\nlink = 'http://x/[2]'\n"
             "title_group = 3\n")
    seeds["ids"] = (board + "mode = 'article-id'\nid_group = 1\nticked = false\n").encode("utf-8")
    seeds["escapes"] = (board + 'cookie = "a=1;\\r\\nb=\\"2\\"\\t\\u0001"\n'
                        + "user_agent = '''it's'''\n").encode("utf-8")
    seeds["faults"] = (board + "other_group = 9\nmode = 'x'\nname2 = '\U0001F600'\n").encode("utf-8")
    seeds["two"] = (board + "\n" + board).encode("utf-8")
    return seeds


def propose_seeds():
    """A byte for the encoding (odd: GBK), then the page."""
    def items(n, row):
        return "".join(row.replace("{n}", str(k)) for k in range(1, n + 1))
    gbk = "\xb9\xab\xb8\xe6\xb1\xea\xcc\xe2"  # GBK text
    return {
        "ul_list": b"\x00" + raw("<html><ul class='news'>" + items(
            5, "<li><a href=\"/n/{n}.html\">Council publishes rule number {n}</a></li>")
            + "</ul><div class=pg><a href='?p=2'>2</a></div></html>"),
        "gbk_board": b"\x01" + raw("<table id=t>" + items(
            5, "<tbody id=\"normalthread_{n}\"><tr><th class=new><a href=\"thread-{n}-1-1.html\" "
               "class=\"s xst\">" + gbk + " {n}</a></th><td><a href=\"space-uid-{n}.html\">u</a>"
               "</td></tr></tbody>") + "</table>"),
        "unclosed_div": b"\x00" + raw("<div id=l>" + items(
            5, "<div class=item><a href=/p/{n}>A long enough title {n}</a><div class=i>x</div>")
            + "</div><p>end</p>"),
        "markup_titles": b"\x01" + raw("<ul>" + items(
            5, "<li><a href='t.php?id={n}&amp;x=1'><font color=red>" + gbk
               + "</font> A&amp;B {n}</a></li>") + "</ul><p>\xff\x81\x30\x81\x30</p>"),
    }


def main():
    for target, seeds in [("text_fuzz", text_seeds()), ("cookie_fuzz", cookie_seeds()),
                          ("url_fuzz", url_seeds()), ("header_fuzz", header_seeds()),
                          ("page_fuzz", page_seeds()),
                          ("scheme_file_fuzz", scheme_file_seeds()),
                          ("channel_url_fuzz", channel_url_seeds()),
                          ("propose_fuzz", propose_seeds())]:
        folder = ROOT / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
