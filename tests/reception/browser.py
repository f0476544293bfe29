#!/usr/bin/python3
"""Drives headless Chromium through Selenium for the reception's tests.

Reads a list of steps (JSON) on stdin, runs them in one fresh browser and prints what it saw
(JSON) on stdout: one snapshot per "snapshot" step. Exit status 77 when the browser cannot be
started here (the reason on stderr), 1 when a step fails.

Steps ({"op": ..., ...}):
  open url | type field text | attach field path | check field | uncheck field | sleep seconds
  js script | submit | snapshot | screenshot path [width height] | tab count | key key [load]
"""

import json
import os
import shutil
import sys
import tempfile
import time

SKIP = 77


def fail_to_start(why):
    print(why, file=sys.stderr)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, NoSuchElementException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as e:
    fail_to_start("python3-selenium is not installed: %s" % e)

FIELDS = ["fio", "email", "address", "phone", "subject", "content", "code", "homepage", "token"]
ERRORS = ["fio", "email", "address", "phone", "subject", "content", "attachment", "consent"]


def find_program(*names):
    for n in names:
        p = shutil.which(n) or (n if os.path.isabs(n) and os.access(n, os.X_OK) else None)
        if p:
            return p
    return None


def start_browser(profile):
    chromium = find_program("chromium", "/usr/bin/chromium", "chromium-browser")
    driver = find_program("chromedriver", "/usr/bin/chromedriver")
    if not chromium or not driver:
        fail_to_start("chromium or chromium-driver is not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    # This machine's network is closed: nothing but the page under test is fetched.
    for arg in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--lang=ru", "--window-size=1280,1800",
                "--user-data-dir=" + profile]:
        options.add_argument(arg)
    try:
        return webdriver.Chrome(service=Service(executable_path=driver), options=options)
    except Exception as e:  # the browser itself cannot run here
        fail_to_start("Chromium did not start: %s" % str(e).splitlines()[0])


def text_of(d, css):
    try:
        return d.find_element(By.CSS_SELECTOR, css).text
    except NoSuchElementException:
        return None


def snapshot(d):
    alert = None
    try:
        alert = d.switch_to.alert.text
        d.switch_to.alert.dismiss()
    except NoAlertPresentException:
        pass
    values = {}
    for f in FIELDS:
        try:
            values[f] = d.find_element(By.ID, f).get_attribute("value")
        except NoSuchElementException:
            pass
    try:
        consent = d.find_element(By.ID, "consent").is_selected()
    except NoSuchElementException:
        consent = None
    errors = {f: text_of(d, "#%s-error" % f) for f in ERRORS if text_of(d, "#%s-error" % f) is not None}
    invalid = [e.get_attribute("id") for e in d.find_elements(By.CSS_SELECTOR, "[aria-invalid=true]")]
    return {
        "url": d.current_url,
        "title": d.title,
        "main": text_of(d, "main"),
        "values": values,
        "consent": consent,
        "errors": errors,
        "invalid": invalid,
        "summary": text_of(d, ".summary"),
        "code": text_of(d, "#tracking-code"),
        "state": text_of(d, "#state"),
        "subject": text_of(d, "#subject"),
        "reg_number": text_of(d, "#reg-number"),
        "comment": text_of(d, "#comment"),
        "focused": d.switch_to.active_element.get_attribute("id"),
        "injected": len(d.find_elements(By.ID, "pwned")) + len(d.find_elements(By.TAG_NAME, "script")),
        "alert": alert,
        "scrollWidth": d.execute_script("return document.documentElement.scrollWidth"),
        "clientWidth": d.execute_script("return document.documentElement.clientWidth"),
    }


def set_text(d, field, text):
    e = d.find_element(By.ID, field)
    e.clear()
    if all(ord(c) <= 0xFFFF for c in text):
        e.send_keys(text)
    else:
        # ChromeDriver types only the basic plane; the rest (emoji) goes in as a paste would.
        d.execute_script("arguments[0].value = arguments[1];", e, text)
    if e.get_attribute("value") != text:
        raise RuntimeError("field %s holds %r, not %r" % (field, e.get_attribute("value"), text))


def submit(d):
    old = d.find_element(By.TAG_NAME, "html")
    d.find_element(By.CSS_SELECTOR, "main form button[type=submit]").click()
    WebDriverWait(d, 30).until(lambda drv: old.id != drv.find_element(By.TAG_NAME, "html").id)
    WebDriverWait(d, 30).until(lambda drv: drv.execute_script("return document.readyState") == "complete")


def run(d, steps):
    out = []
    for n, s in enumerate(steps):
        try:
            run_step(d, s, out)
        except Exception as e:
            raise RuntimeError("step %d (%s) on %s «%s»: %s" % (n, s["op"], d.current_url, d.title,
                                                              str(e).splitlines()[0]))
    return out


def run_step(d, s, out):
    op = s["op"]
    if op == "open":
        d.get(s["url"])
    elif op == "type":
        set_text(d, s["field"], s["text"])
    elif op == "attach":
        d.find_element(By.ID, s["field"]).send_keys(s["path"])
    elif op in ("check", "uncheck"):
        e = d.find_element(By.ID, s["field"])
        if e.is_selected() != (op == "check"):
            e.click()
    elif op == "sleep":
        time.sleep(float(s["seconds"]))
    elif op == "js":
        d.execute_script(s["script"])
    elif op == "submit":
        submit(d)
    elif op == "snapshot":
        out.append(snapshot(d))
    elif op == "screenshot":
        d.set_window_size(int(s.get("width", 1280)), int(s.get("height", 1800)))
        d.save_screenshot(s["path"])
    elif op == "tab":
        # Keyboard only: what Tab visits, from where the focus is.
        visited = []
        for _ in range(int(s["count"])):
            ActionChains(d).send_keys(Keys.TAB).perform()
            e = d.switch_to.active_element
            visited.append(e.get_attribute("id") or e.get_attribute("class") or e.tag_name)
        out.append({"visited": visited})
    elif op == "key":
        # A key on the focused element; "load" waits for the page it leads to.
        old = d.find_element(By.TAG_NAME, "html")
        ActionChains(d).send_keys(getattr(Keys, s["key"])).perform()
        if s.get("load"):
            WebDriverWait(d, 30).until(lambda drv: old.id != drv.find_element(By.TAG_NAME, "html").id)
    else:
        raise RuntimeError("unknown step %r" % op)


def main():
    steps = json.load(sys.stdin)
    profile = tempfile.mkdtemp(prefix="velmora-chromium-")
    d = None
    try:
        d = start_browser(profile)
        d.set_page_load_timeout(30)
        print(json.dumps(run(d, steps), ensure_ascii=False))
    except SystemExit:
        raise
    except Exception as e:
        print("step failed: %s" % e, file=sys.stderr)
        sys.exit(1)
    finally:
        if d is not None:
            d.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
