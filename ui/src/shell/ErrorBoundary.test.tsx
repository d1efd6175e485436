import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary, errorDetails } from './ErrorBoundary';

describe('errorDetails', () => {
  const withStack = Object.assign(new Error('broke'), { stack: 'Error: broke\n  at x' });
  const nameOnly = Object.assign(new Error(''), { name: 'RangeError', stack: '' });
  it.each([
    ['an error with a stack', withStack, null, 'broke\nError: broke\n  at x'],
    ['an error without a message', nameOnly, null, 'RangeError'],
    ['a text', 'plain text', '\n  in Page', 'plain text\nComponent stack:\n\n  in Page'],
    ['another value', 42, null, '42'],
    ['nothing', undefined, null, 'An unknown error occurred.'],
  ])('%s', (_name, error, stack, text) => {
    expect(errorDetails(error, stack)).toBe(text);
  });
});

let explode = true;
function Fragile() {
  const [count] = useState(1);
  if (explode) throw new Error('page failed');
  return <p>page {count}</p>;
}

describe('ErrorBoundary', () => {
  it('shows the error card, and "Try to Continue" renders the children again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText(/page failed/)).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Uncaught error:', expect.any(Error), expect.anything());
    explode = false;
    fireEvent.click(screen.getByText('Try to Continue'));
    expect(screen.getByText('page 1')).toBeTruthy();
  });
});
