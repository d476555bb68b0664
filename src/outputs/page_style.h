// What the page is besides its figures: its style sheet, the script that
// sorts its tables, and the content security policy that lets only that
// script run, by a hash made from the script when compiled.
#pragma once

#include <string_view>

#include "bytes/sha256.h"

namespace page_style {

constexpr std::string_view style = R"css(
:root { --ink: #1d2430; --muted: #5b6472; --paper: #ffffff; --rule: #d9dee5;
  --cost: #2f6db5; --time: #c26a1b; --band: #f3f5f8; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e6e9ee; --muted: #a3abb8; --paper: #15191f; --rule: #363d48;
    --cost: #6ea8f0; --time: #f0a35e; --band: #1e242c; } }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 72rem; padding: 1.5rem 1rem 3rem; background: var(--paper);
  color: var(--ink); font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
h1 { font-size: 1.75rem; margin: 0 0 .25rem; line-height: 1.2; }
h2 { font-size: 1.3rem; margin: 2.5rem 0 .75rem; border-bottom: 1px solid var(--rule); }
h3 { font-size: 1.05rem; margin: 1.25rem 0 .5rem; color: var(--muted); font-weight: 600; }
p.sub { margin: 0; color: var(--muted); }
nav.contents { margin: 1.5rem 0 0; color: var(--muted); }
details > summary { cursor: pointer; color: var(--muted); margin: .5rem 0; }
.figures { display: grid; grid-template-columns: repeat(auto-fit, minmax(10.5rem, 1fr)); gap: .75rem;
  margin: 1.5rem 0 0; padding: 0; list-style: none; }
.figures li { background: var(--band); border-radius: .5rem; padding: .75rem 1rem; }
.figures .value { display: block; font-size: 1.4rem; font-weight: 650; line-height: 1.25;
  font-variant-numeric: tabular-nums; white-space: nowrap; }
.figures .label { color: var(--muted); font-size: .9rem; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 22rem), 1fr));
  gap: 1.5rem 1rem; }
table { border-collapse: collapse; width: 100%; font-size: .92rem; }
th, td { padding: .3rem .5rem; border-bottom: 1px solid var(--rule); text-align: left;
  vertical-align: top; }
th { font-weight: 600; white-space: nowrap; }
/* No figure, date, time or number breaks inside itself: a table too wide
   for the page scrolls sideways in its own box; a name wraps at blanks. */
div.wide { overflow-x: auto; max-width: 100%; }
td { white-space: nowrap; }
td[data-label="System"], td[data-label="Settings"], tr.transfer td, #none { white-space: normal; }
th[data-sort] { cursor: pointer; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
#connections { font-size: .85rem; }
#connections th, #connections td { padding: .25rem .3rem; }
tr.transfer td { border-bottom: 0; color: var(--muted); font-size: .85rem; padding-top: 0; }
tbody.call:nth-of-type(even) { background: var(--band); }
p.note { background: var(--band); border-left: 4px solid var(--time); padding: .5rem .75rem; }
span.day { white-space: nowrap; }
/* A table too wide for the window stacks its cells, each after its heading. */
@media screen and (max-width: 40rem) {
  table.stack thead { display: none; }
  table.stack, table.stack tbody, table.stack tr, table.stack td { display: block; }
  table.stack tr { border-bottom: 1px solid var(--rule); padding: .25rem 0; }
  table.stack td { border: 0; padding: .1rem .25rem; text-align: left; }
  table.stack td[data-label]::before { content: attr(data-label) ": "; color: var(--muted); }
  table.stack td:empty { display: none; }
}
@media screen and (max-width: 64rem) {
  #connections thead { display: none; }
  #connections, #connections tbody, #connections tr, #connections td { display: block; }
  #connections tr.call { padding-top: .4rem; }
  #connections td { border: 0; padding: .05rem .25rem; text-align: left; }
  #connections td[data-label]::before { content: attr(data-label) ": "; color: var(--muted); }
  #connections td:empty { display: none; }
  #connections tbody.call { border-bottom: 1px solid var(--rule); }
}
/* Printed, the tables stay tables, a connection one compact line, and no
   heading is left alone at a page's foot. */
@page { size: A4; margin: 12mm; }
@media print {
  :root { --ink: #000; --muted: #333; --paper: #fff; --rule: #999; --band: #fff; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  h2, h3, figcaption { break-after: avoid; } figure, tr { break-inside: avoid; }
  div.wide { overflow: visible; }
  nav.contents { display: none; }
  details > table { display: table; }
  #connections { font-size: 8pt; }
  #connections th, #connections td { padding: 0 .2rem; line-height: 1.25; }
  tr.transfer td { font-size: 8pt; } }
)css";

// Sorts a summary table by the column whose heading is clicked, or chosen
// with Enter or Space from the keyboard; a number column by its
// data-value; the heading says the order (aria-sort). Without scripts the
// tables read as they are.
constexpr std::string_view sorting = R"js(
document.querySelectorAll("table.sortable").forEach(function (table) {
  table.querySelectorAll("th[data-sort]").forEach(function (th, col) {
    th.tabIndex = 0;
    th.setAttribute("role", "button");
    th.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); th.click(); }
    });
    th.addEventListener("click", function () {
      var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);
      var down = th.getAttribute("aria-sort") !== "descending";
      rows.sort(function (a, b) {
        var x = a.cells[col], y = b.cells[col];
        var p = x.getAttribute("data-value"), q = y.getAttribute("data-value");
        var d = p !== null && q !== null ? parseFloat(p) - parseFloat(q)
                                         : x.textContent.localeCompare(y.textContent);
        return down ? -d : d;
      });
      rows.forEach(function (r) { body.appendChild(r); });
      table.querySelectorAll("th").forEach(function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", down ? "descending" : "ascending");
    });
  });
});
)js";

// The page's content security policy: nothing is loaded, and the one
// script that runs is the sorting, by its hash; styles are inline. The icon
// is a data: address, so that a page served over HTTP asks for no other.
constexpr auto sorting_hash = base64_of(sha256(sorting));
constexpr std::string_view policy_before =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
    "'sha256-";
constexpr std::string_view policy_after =
    "'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n";

} // namespace page_style
