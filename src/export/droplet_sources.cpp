#include "export/typst_engine.h"

// The drop-cap package the markup imports as "droplet/lib.typ": `dropcap(height:, justify:, gap:,
// ..text arguments, body)` sets the body's first letter across `height` lines, the text flowing beside it.

namespace pagora::exporting {

const std::vector<SourceFile>& droplet_sources() {
    static const std::vector<SourceFile> files{
        {"droplet/lib.typ", R"typ(// Drop capitals: a paragraph whose first letter spans several lines.
#import "droplet.typ": dropcap
)typ"},
        {"droplet/droplet.typ", R"typ(// The drop-capital paragraph.
#import "split.typ": tokenize, fitting-count
#import "extract.typ": extract-initial
#import "util.typ": join-tokens

// Sets `body` as a paragraph whose first letter is `height` lines tall; the text flows beside it and
// then below. Named arguments other than the listed ones style the letter.
#let dropcap(height: 2, justify: false, gap: 0pt, ..text-args, body) = layout(bounds => {
  let (tokens, _) = tokenize(body)
  let initial = extract-initial(tokens)
  if initial == none {
    return par(justify: justify, first-line-indent: 0pt, body)
  }
  let lines = calc.max(1, height)
  let lines-height = measure(
    block(width: bounds.width, par(first-line-indent: 0pt, range(lines).map(_ => [X]).join(linebreak()))),
  ).height
  let styled(size, it) = text(top-edge: "cap-height", bottom-edge: "baseline", size: size, ..text-args.named(), it)
  let probe = measure(styled(10pt, initial.letter)).height
  let size = if probe > 0pt { 10pt * (lines-height / probe) } else { 1em * lines }
  let letter = styled(size, initial.letter)
  let letter-width = measure(letter).width
  let side-width = bounds.width - letter-width - gap
  let count = fitting-count(initial.tokens, side-width, lines-height, justify)
  let beside = initial.tokens.slice(0, count)
  let below = initial.tokens.slice(count)
  let side = join-tokens(beside)
  if below.len() > 0 and justify { side += linebreak(justify: true) }
  block(below: par.leading, grid(
    columns: (letter-width, side-width),
    column-gutter: gap,
    letter, par(justify: justify, first-line-indent: 0pt, side),
  ))
  if below.len() > 0 {
    par(justify: justify, first-line-indent: 0pt, join-tokens(below))
  }
})
)typ"},
        {"droplet/extract.typ", R"typ(// Taking the first letter off a paragraph's tokens.
#import "util.typ": is-text, is-wrapper, is-sequence, token

// The first letter of a text-bearing value and what is left of it, or none.
#let split-first(it) = {
  if is-text(it) {
    let clusters = it.text.clusters()
    if clusters.len() == 0 { return none }
    return (letter: clusters.first(), rest: text(clusters.slice(1).join("")))
  }
  if is-wrapper(it) {
    let inner = split-first(it.body)
    if inner == none { return none }
    return (letter: (it.func())(inner.letter), rest: (it.func())(inner.rest))
  }
  if is-sequence(it) and it.children.len() > 0 {
    let inner = split-first(it.children.first())
    if inner == none { return none }
    return (letter: inner.letter, rest: inner.rest + it.children.slice(1).join())
  }
  none
}

// The letter and the remaining tokens; a leading quotation mark stays with the letter.
#let extract-initial(tokens) = {
  let prefix = []
  let index = 0
  while index < tokens.len() and type(tokens.at(index).body) == content and tokens.at(index).body.func() == smartquote {
    prefix += tokens.at(index).body
    index += 1
  }
  if index >= tokens.len() { return none }
  let first = split-first(tokens.at(index).body)
  if first == none { return none }
  let rest = tokens.slice(index + 1)
  if first.rest != text("") {
    rest.insert(0, token(first.rest, false))
  }
  (letter: prefix + first.letter, tokens: rest)
}
)typ"},
        {"droplet/split.typ", R"typ(// Splitting a paragraph into words and finding how many fit beside the initial.
#import "util.typ": space-func, is-sequence, is-text, token, join-tokens

// The paragraph's tokens: words of its text, and every other element whole.
#let tokenize(it, pending: false) = {
  let tokens = ()
  if it == none { return (tokens, pending) }
  if type(it) == str { it = text(it) }
  if is-sequence(it) {
    for child in it.children {
      let (more, still) = tokenize(child, pending: pending)
      tokens += more
      pending = still
    }
  } else if is-text(it) {
    for (index, part) in it.text.split(regex("\s+")).enumerate() {
      if index > 0 { pending = true }
      if part != "" {
        tokens.push(token(text(part), pending))
        pending = false
      }
    }
  } else if it.func() == space-func {
    pending = true
  } else if it.func() == parbreak {
    pending = true
  } else {
    tokens.push(token(it, pending))
    pending = false
  }
  (tokens, pending)
}

#let height-of(tokens, width, justify) = measure(
  block(width: width, par(justify: justify, first-line-indent: 0pt, join-tokens(tokens))),
).height

// The largest number of leading tokens whose paragraph is no taller than `height`.
#let fitting-count(tokens, width, height, justify) = {
  let low = 0
  let high = tokens.len()
  while low < high {
    let middle = calc.quo(low + high + 1, 2)
    if height-of(tokens.slice(0, middle), width, justify) <= height + 0.01pt {
      low = middle
    } else {
      high = middle - 1
    }
  }
  low
}
)typ"},
        {"droplet/util.typ", R"typ(// Small tests on content values.

#let space-func = [ ].func()

#let is-sequence(it) = type(it) == content and it.has("children")

#let is-text(it) = type(it) == content and it.func() == text

#let is-wrapper(it) = type(it) == content and (it.func() == strong or it.func() == emph)

// One token of a paragraph: its content, and whether white space comes before it.
#let token(body, space) = (body: body, space: space)

// The tokens joined back into one content value.
#let join-tokens(tokens) = {
  let out = []
  for (index, t) in tokens.enumerate() {
    if index > 0 and t.space { out += [ ] }
    out += t.body
  }
  out
}
)typ"},
    };
    return files;
}

}  // namespace pagora::exporting
