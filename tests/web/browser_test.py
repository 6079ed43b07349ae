"""The board in a real browser: headless Chromium opens the page of a running
orvo-web, plays moves by clicking (a capture with two routes among them),
sees the engine answer with its search line, downloads the game as PDN and
replays it, loads a FEN, takes a move back, and saves a screenshot.

usage: /usr/bin/python3 browser_test.py ORVO_WEB SCREENSHOT.png  (from the repository root)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.common.exceptions import StaleElementReferenceException
except ImportError:
    sys.exit("needs Debian's python3-selenium, chromium and chromium-driver (see .ci/run)")

WAIT = 60  # seconds, the bound of every wait; a slow CI machine still answers well within it


def start_server(program):
    server = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, text=True)
    found = {}

    def read():
        for line in server.stdout:
            m = re.search(r"http://[0-9.]+:\d+/", line)
            if m and "url" not in found:
                found["url"] = m.group(0)
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    deadline = time.time() + WAIT
    while "url" not in found:
        if server.poll() is not None or time.time() > deadline:
            server.kill()
            sys.exit("orvo-web did not start")
        time.sleep(0.1)
    return server, found["url"]


def main():
    program, screenshot = sys.argv[1], sys.argv[2]
    server, url = start_server(program)
    downloads = tempfile.mkdtemp(prefix="orvo-web-test-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1180,900"):
        options.add_argument(arg)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        run(driver, url, downloads, screenshot)
    except Exception:
        driver.save_screenshot(screenshot.replace(".png", "-failed.png"))
        raise
    finally:
        driver.quit()
        shutil.rmtree(downloads, ignore_errors=True)
        server.terminate()
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            sys.exit("orvo-web did not stop on SIGTERM")
    if server.returncode != 0:
        sys.exit(f"orvo-web ended with exit code {server.returncode}")
    print("browser test passed")


def run(driver, url, downloads, screenshot):
    wait = WebDriverWait(driver, WAIT, poll_frequency=0.1)

    def state():
        with urllib.request.urlopen(url + "api/state", timeout=10) as r:
            return json.load(r)

    def click_square(n):
        # The page draws the board anew at every state it gets, so a square
        # found just before a redraw is gone by the click: find it again.
        for attempt in range(5):
            try:
                return driver.find_element(By.CSS_SELECTOR, f'#board [data-square="{n}"]').click()
            except StaleElementReferenceException:
                time.sleep(0.1)
        raise AssertionError(f"square {n} kept changing under the click")

    def page_shows(fen):
        return lambda d: state()["fen"] == fen and d.find_element(By.ID, "fen").get_attribute("value") == fen

    def text(element_id):
        return driver.find_element(By.ID, element_id).text

    def play_by_clicks(move):
        click_square(move["from"])
        click_square(move["to"])

    def engine_idle_at(ply):
        return lambda d: state()["ply"] == ply and state()["engine"]["state"] == "idle"

    driver.get(url)
    wait.until(lambda d: "White to move" in text("status"))
    seconds = driver.find_element(By.ID, "move-seconds")
    seconds.clear()
    seconds.send_keys("0.3")
    driver.find_element(By.ID, "set-time").click()
    wait.until(lambda d: state()["time"]["seconds"] == 0.3)

    # An illegal choice is refused with a message and changes nothing.
    click_square(32)
    click_square(22)
    wait.until(lambda d: "not a legal move" in text("message"))
    assert state()["ply"] == 0

    # Person (White) against the engine (Black): three moves each.
    click_square(32)
    click_square(28)
    wait.until(engine_idle_at(2))
    wait.until(lambda d: "depth" in text("info") and "pv" in text("info"))
    for ply in (4, 6):
        play_by_clicks(state()["legal"][0])
        wait.until(engine_idle_at(ply))
    moves = driver.find_elements(By.CSS_SELECTOR, "#moves span[data-ply]")
    assert [m.text for m in moves] == state()["moves"] and len(moves) == 6
    driver.save_screenshot(screenshot)

    # The game as PDN: downloaded, loaded again and replayed move by move to
    # the same position.
    final_fen = state()["fen"]
    driver.find_element(By.ID, "download-pdn").click()
    path = os.path.join(downloads, "orvo-game.pdn")
    wait.until(lambda d: os.path.exists(path) and os.path.getsize(path) > 0)
    pdn = open(path).read()
    assert '[GameType "20"]' in pdn, pdn
    driver.find_element(By.ID, "load-pdn").send_keys(path)
    wait.until(lambda d: "Loaded 6 moves" in text("message"))
    assert state()["ply"] == 0
    for ply in range(1, 7):
        driver.find_element(By.ID, "forward").click()
        wait.until(lambda d: state()["ply"] == ply)
    assert state()["fen"] == final_fen, (state()["fen"], final_fen)

    # A FEN where the king on 43 reaches 26 by two routes: over 39, 24 and
    # 21, or over 39, 21 and 14. The page asks which; a click on a captured
    # piece decides. The five pieces left are in the bitbase, which the
    # status states while the game goes on.
    driver.find_element(By.ID, "black-player").send_keys("engine")
    wait.until(lambda d: state()["players"]["black"] == "engine")
    fen = driver.find_element(By.ID, "fen")
    fen.clear()
    fen.send_keys("W:WK43:B6,7,11,14,21,24,39")
    driver.find_element(By.ID, "set-fen").click()
    wait.until(page_shows("W:WK43:B6,7,11,14,21,24,39"))
    click_square(43)
    click_square(26)
    wait.until(lambda d: len(driver.find_elements(By.CSS_SELECTOR, "#choice button.route")) == 2)
    click_square(24)
    wait.until(engine_idle_at(2))
    assert state()["moves"][0] == "43x26x24", state()["moves"]
    assert "bitbase" in text("status"), text("status")

    # Take back: against the engine it goes back to the person's move.
    driver.find_element(By.ID, "back").click()
    wait.until(lambda d: state()["ply"] == 0)
    assert "43x26x24" in text("moves") and state()["fen"] == "W:WK43:B6,7,11,14,21,24,39"


if __name__ == "__main__":
    main()
