// SPDX-License-Identifier: GPL-3.0-or-later
// What every browser test file shares: its arguments, its counts and closing
// line, the script runner's frames to compare the page's canvas with.
//
//   const t = require('./checks.js').suite('browser');
//   node FILE.js SITE_DIR VELKARDS_SCRIPT DATA_DIR ARENAS_DIR
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const b = require('./browser.js');

// The clock a page and a script both start from: just after a timer tick, so
// that the page reads the same tick for its random seed as the script does.
const clock = '11:59:59';

function describeDifference(got, wanted) {
  if (got.length !== wanted.length) return 'sizes differ';
  let count = 0;
  let first = -1;
  for (let i = 0; i < got.length; i++) {
    if (got[i] !== wanted[i]) {
      if (first < 0) first = i;
      count++;
    }
  }
  return count + ' pixels differ, the first at x ' + (first % 320) + ', y ' + Math.floor(first / 320);
}

function suite(word) {
  const file = path.basename(process.argv[1]);
  const [site, scriptRunner, dataDir, arenaDir] = process.argv.slice(2).map((p) => path.resolve(p));
  if (!site || !scriptRunner || !dataDir || !arenaDir) {
    console.error(`usage: node ${file} SITE_DIR VELKARDS_SCRIPT DATA_DIR ARENAS_DIR`);
    process.exit(2);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velkards-' + word + '-test-'));
  let passed = 0;
  let failed = 0;

  async function check(name, body) {
    try {
      await body();
      passed++;
      console.log('ok - ' + name);
    } catch (e) {
      failed++;
      console.log('not ok - ' + name);
      console.log('  ' + String(e.stack || e).split('\n').join('\n  '));
    }
  }

  function assert(condition, message) {
    if (!condition) throw new Error(message);
  }

  // Runs `lines` through velkards-script in a folder of its own holding `files`
  // (name -> contents, null for a folder); returns the folder, where its shots,
  // saves and what it printed (stdout.txt) are.
  function runScript(name, lines, files = {}, options = []) {
    const dir = path.join(work, 'script-' + name);
    fs.mkdirSync(dir, { recursive: true });
    for (const [entry, contents] of Object.entries(files)) {
      if (contents === null) fs.mkdirSync(path.join(dir, entry));
      else fs.writeFileSync(path.join(dir, entry), contents);
    }
    fs.writeFileSync(path.join(dir, 'run.txt'), ['time ' + clock, ...lines].join('\n') + '\n');
    const out = fs.openSync(path.join(dir, 'stdout.txt'), 'w');
    try {
      execFileSync(scriptRunner, [...options, 'run.txt'], {
        cwd: dir,
        env: { ...process.env, VELKARDS_DATA: dataDir },
        stdio: ['ignore', out, 'inherit'],
      });
    } finally {
      fs.closeSync(out);
    }
    return dir;
  }

  // Waits until the canvas shows exactly the script's shot.
  async function expectFrame(page, png, what, timeoutMs = 15000) {
    const wanted = await b.pngPixels(page, png);
    let got = '';
    try {
      await b.until(what, async () => (got = await page.evaluate(b.readCanvas)) === wanted, timeoutMs);
    } catch (e) {
      throw new Error(what + ': the canvas never showed the script runner\'s frame (' +
        describeDifference(got, wanted) + ')');
    }
  }

  async function openGame(browser, port, query = '') {
    const page = await b.openPage(browser, `http://127.0.0.1:${port}/?clock=${clock}${query}`);
    await b.until('the game to start', () => page.evaluate('velkardsStats.frames > 0'));
    return page;
  }

  // The last check of every suite: no page said anything on its console.
  async function consolesQuiet(pages) {
    await check('the page said nothing on its console', () => {
      const problems = pages.flatMap((p) => p.problems);
      assert(problems.length === 0, problems.join('\n'));
    });
  }

  // Closes every page, the browser and the servers, whatever happened.
  async function closeAll(pages, browser, servers) {
    for (const p of pages) await p.close().catch(() => {});
    await browser.close();
    for (const s of servers) s.close();
  }

  // Runs `main`, then prints the closing line and ends the process.
  function run(main) {
    main()
      .catch((e) => {
        failed++;
        console.log('not ok - the ' + word + ' test ran to its end');
        console.log('  ' + String(e.stack || e));
      })
      .finally(() => {
        fs.rmSync(work, { recursive: true, force: true });
        console.log(word + ': ' + passed + ' passed, ' + failed + ' failed');
        process.exit(failed === 0 ? 0 : 1);
      });
  }

  return {
    site, scriptRunner, dataDir, arenaDir, work, clock,
    check, assert, runScript, expectFrame, openGame, consolesQuiet, closeAll, run,
  };
}

module.exports = { suite, describeDifference, clock };
