import { describe, expect, it } from 'vitest';
import { countProseWords } from './wordCount';

describe('words of prose', () => {
  it.each([
    ['one hundred and thirteen , said she', 6],
    ['Wait here , then go — now … !', 5],
    ['café Москва 水 1984 -- ... ""', 4],
    ['  \n ', 0],
    ['"Yes," she said.', 3],
  ])('%j counts %i', (text, words) => expect(countProseWords(text)).toBe(words));
});
