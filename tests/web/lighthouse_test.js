// SPDX-License-Identifier: GPL-3.0-or-later
// The page audited as a phone meets it: Lighthouse's scores (its default, a
// mid-range phone on a slow network, simulated), and Chromium's own check
// that the page installs as an app.
//
//   node lighthouse_test.js SITE_DIR VELKARDS_SCRIPT DATA_DIR ARENAS_DIR [SCORES_FILE]
'use strict';

const fs = require('fs');
const { pathToFileURL } = require('url');
const b = require('./browser.js');
const t = require('./checks.js').suite('lighthouse');

const { site, clock, check, assert } = t;
const scoresFile = process.argv[6];

const goals = { performance: 95, accessibility: 90, 'best-practices': 100 };

async function main() {
  const { server, port } = await b.serve(site);
  const browser = await b.launch();
  const url = `http://127.0.0.1:${port}/`;
  const pages = [];
  try {
    await check('Chromium finds the page installable, with its manifest\'s icons, colours and name', async () => {
      const page = await b.openPage(browser);
      pages.push(page);
      await b.emulateTouchScreen(page, { width: 390, height: 844, scale: 3 });
      await page.goto(url + '?clock=' + clock);
      await b.until('the game to start', () => page.evaluate('velkardsStats.frames > 0'));
      let errors = [];
      await b.until('no installability error', async () => {
        errors = (await page.client.Page.getInstallabilityErrors()).installabilityErrors;
        return errors.length === 0;
      }, 15000).catch(() => {
        throw new Error('installability errors: ' + JSON.stringify(errors));
      });
      const manifest = await page.evaluate(`fetch('manifest.webmanifest').then((r) => r.json())`);
      for (const field of ['name', 'short_name', 'start_url', 'display', 'background_color', 'theme_color', 'orientation']) {
        assert(manifest[field], 'the manifest has no ' + field);
      }
      assert(manifest.orientation === 'any', 'the page turns only one way: ' + manifest.orientation);
      const sizes = await page.evaluate(`Promise.all(${JSON.stringify(manifest.icons)}.map((icon) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(icon.sizes + ' ' + img.naturalWidth + 'x' + img.naturalHeight);
          img.onerror = () => resolve(icon.sizes + ' missing');
          img.src = icon.src;
        })))`);
      const wrong = sizes.filter((s) => s.split(' ')[0] !== s.split(' ')[1]);
      assert(wrong.length === 0 && sizes.length >= 2, 'icons: ' + sizes.join(', '));
      assert(manifest.icons.some((i) => i.purpose === 'maskable'), 'no icon for launchers that cut a shape');
    });

    // Lighthouse is an ES module; it is found where require finds the rest.
    const { default: lighthouse } = await import(pathToFileURL(require.resolve('lighthouse')).href);
    let report = null;
    await check('Lighthouse audits the page with no network but this machine', async () => {
      const interfaces = Object.keys(require('os').networkInterfaces());
      assert(interfaces.length === 1 && interfaces[0] === 'lo',
        'a network is there (' + interfaces.join(', ') + '): run this under tests/web/offline.sh');
      const result = await lighthouse(url + '?clock=' + clock, {
        port: browser.port,
        output: 'json',
        logLevel: 'error',
        onlyCategories: Object.keys(goals),
      });
      report = result.lhr;
      assert(!report.runtimeError, 'Lighthouse failed: ' + JSON.stringify(report.runtimeError));
    });
    const scores = {};
    for (const [category, goal] of Object.entries(goals)) {
      await check(`Lighthouse: ${category} at least ${goal}`, () => {
        assert(report, 'no report');
        const c = report.categories[category];
        scores[category] = Math.round(c.score * 100);
        const short = c.auditRefs
          .filter((r) => r.weight > 0 && report.audits[r.id].score !== null && report.audits[r.id].score < 1)
          .map((r) => `${r.id} (${report.audits[r.id].score}${report.audits[r.id].displayValue ? ', ' + report.audits[r.id].displayValue : ''})`);
        assert(scores[category] >= goal, `${scores[category]}; short of full marks: ${short.join(', ')}`);
      });
    }
    if (report) {
      const metric = (id) => report.audits[id] && report.audits[id].displayValue;
      const line = `lighthouse ${report.lighthouseVersion} (${report.configSettings.formFactor}, ` +
        `${report.configSettings.throttlingMethod} throttling): performance ${scores.performance}, ` +
        `accessibility ${scores.accessibility}, best practices ${scores['best-practices']}; ` +
        `first contentful paint ${metric('first-contentful-paint')}, largest ${metric('largest-contentful-paint')}, ` +
        `total blocking time ${metric('total-blocking-time')}, layout shift ${metric('cumulative-layout-shift')}`;
      console.log(line);
      if (scoresFile) fs.writeFileSync(scoresFile, line + '\n');
    }

    await t.consolesQuiet(pages);
  } finally {
    await t.closeAll(pages, browser, [server]);
  }
}

t.run(main);
