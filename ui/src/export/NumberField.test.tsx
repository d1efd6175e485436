import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { NumberField } from './NumberField';

function Harness({ onChange }: { onChange: (value: number) => void }) {
  const [value, setValue] = useState(0.75);
  return (
    <NumberField
      id="margin"
      value={value}
      min={0.2}
      max={3}
      step={0.05}
      suffix="in"
      onChange={(next) => {
        setValue(next);
        onChange(next);
      }}
    />
  );
}

describe('NumberField', () => {
  it('keeps the last valid value while the text is not a number, and restores it when left', () => {
    const changes = vi.fn();
    render(<Harness onChange={changes} />);
    const field = screen.getByRole('spinbutton') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '' } });
    expect(changes).not.toHaveBeenCalled();
    fireEvent.blur(field);
    expect(field.value).toBe('0.75');
    expect(changes).not.toHaveBeenCalled();
  });

  it('passes values in range as typed and clamps the others when left', () => {
    const changes = vi.fn();
    render(<Harness onChange={changes} />);
    const field = screen.getByRole('spinbutton') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '1.5' } });
    expect(changes).toHaveBeenLastCalledWith(1.5);
    fireEvent.change(field, { target: { value: '0' } });
    expect(changes).toHaveBeenCalledTimes(1);
    fireEvent.blur(field);
    expect(changes).toHaveBeenLastCalledWith(0.2);
    expect(field.value).toBe('0.2');
    fireEvent.change(field, { target: { value: '40' } });
    fireEvent.blur(field);
    expect(changes).toHaveBeenLastCalledWith(3);
  });
});
