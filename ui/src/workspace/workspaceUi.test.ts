import { beforeEach, describe, expect, it } from 'vitest';
import { textStorage } from '../base/storage';
import { BOARD_SCROLL_KEY, readBoardScroll, storeBoardScroll } from './workspaceUi';

describe("the board's kept place", () => {
  beforeEach(() => textStorage().removeItem(BOARD_SCROLL_KEY));

  it.each([
    ['nothing kept', null, 0],
    ['one number for every project, kept before places were per project', '184', 0],
    ["another project's place", '{"p2":300}', 0],
    ["this project's place", '{"p1":300,"p2":20}', 300],
    ['a place that is not a number', '{"p1":"far"}', 0],
    ['text that is not JSON', '{oops', 0],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) textStorage().setItem(BOARD_SCROLL_KEY, stored);
    expect(readBoardScroll('p1')).toBe(expected);
  });

  it("keeps each project's place beside the others'", () => {
    storeBoardScroll('p1', 120.4);
    storeBoardScroll('p2', 50);
    storeBoardScroll('p1', 90);
    expect([readBoardScroll('p1'), readBoardScroll('p2')]).toEqual([90, 50]);
  });
});
