import { describe, expect, it, vi } from 'vitest';
import { executeCommand, executeWhenRegistered, isCommandEnabled, registerCommand } from './commands';

describe('the command registry', () => {
  it('runs a registered command with its arguments and answers its result, unless it is disabled', () => {
    let enabled = true;
    const stop = registerCommand('test.double', (n: number) => n * 2, () => enabled);
    expect(executeCommand('test.double', 4)).toBe(8);
    enabled = false;
    expect(isCommandEnabled('test.double')).toBe(false);
    expect(executeCommand('test.double', 4)).toBeUndefined();
    stop();
    expect(isCommandEnabled('test.double')).toBe(false);
  });

  it('keeps the calls for a page being shown and runs each once, in order, when it registers; others are dropped', () => {
    executeCommand('test.later', 'dropped');
    executeWhenRegistered('test.later', 'a');
    executeWhenRegistered('test.later', 'b');
    const handler = vi.fn();
    const stop = registerCommand('test.later', handler);
    expect(handler.mock.calls).toEqual([['a'], ['b']]);
    stop();
    registerCommand('test.later', handler)();
    expect(handler).toHaveBeenCalledTimes(2);
  });

  it('a page shown again takes the command over; the old removal leaves the new handler', () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = registerCommand('test.page', first);
    const stopSecond = registerCommand('test.page', second);
    stopFirst();
    executeCommand('test.page');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    stopSecond();
  });
});
