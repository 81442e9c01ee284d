#!/usr/bin/env bash
# Lighthouse's audit of the web version in its mobile mode (a mid-range phone on a slow network,
# simulated), with Debian's Chromium: the four category scores, the time to interactive and the
# total blocking time. Lighthouse 12.2.3 is the newest that runs on Debian's Node 20; it is
# installed from npm into build/lighthouse the first time.
#   bench/web_lighthouse.sh URL [REPORT.json]     (scripts/web.sh lighthouse serves and runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
url=$1
report=${2:-build/web-lighthouse.json}
tool=build/lighthouse/node_modules/.bin/lighthouse
if [ ! -x "$tool" ]; then
  npm install --prefix build/lighthouse --no-audit --no-fund --loglevel=error lighthouse@12.2.3
fi
flags="--headless=new --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync"
# Chromium's sandbox needs a user namespace, which a root run does not have.
[ "$(id -u)" -eq 0 ] && flags="$flags --no-sandbox"
chrome=${ZARNAVO_CHROMIUM:-$(command -v chromium)}
CHROME_PATH=$chrome "$tool" "$url" --quiet --output=json --output-path="$report" --chrome-flags="$flags" \
  --form-factor=mobile
node -e '
  const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const [id, category] of Object.entries(report.categories)) {
    console.log(`${category.title.padEnd(16)} ${category.score === null ? "n/a" : category.score.toFixed(2)}`);
  }
  const audit = (id) => report.audits[id];
  for (const id of ["interactive", "total-blocking-time", "first-contentful-paint", "largest-contentful-paint", "total-byte-weight"]) {
    if (audit(id)) console.log(`${audit(id).title.padEnd(28)} ${audit(id).displayValue}`);
  }
  const failed = Object.values(report.audits).filter((a) => a.score !== null && a.score < 1 &&
    a.scoreDisplayMode !== "informative" && a.scoreDisplayMode !== "manual" && a.scoreDisplayMode !== "notApplicable");
  console.log("Audits short of full marks: " + failed.map((a) => a.id).join(", "));
' "$report"
