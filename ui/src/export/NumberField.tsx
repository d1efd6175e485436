// A number setting: it keeps its last valid value while the text is not a number, and clamps to its
// range when it loses focus, so a half-typed or cleared field never reaches the preview or an export.
import { useEffect, useState } from 'react';

export interface NumberFieldProps {
  id: string;
  value: number;
  min: number;
  max: number;
  step: number;
  suffix: string;
  onChange(value: number): void;
}

function clampToRange(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The number a field's text reads as, or null when it is not one. */
function readNumber(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function NumberField({ id, value, min, max, step, suffix, onChange }: NumberFieldProps) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((shown) => (readNumber(shown) === value ? shown : String(value)));
  }, [value]);

  const change = (next: string) => {
    setText(next);
    const number = readNumber(next);
    if (number !== null && number >= min && number <= max && number !== value) onChange(number);
  };
  const leave = () => {
    const number = readNumber(text);
    if (number === null) {
      setText(String(value));
      return;
    }
    const clamped = clampToRange(number, min, max);
    setText(String(clamped));
    if (clamped !== value) onChange(clamped);
  };

  return (
    <span className="export-field__number">
      <input
        id={id}
        className="field__input export-field__input"
        type="number"
        min={min}
        max={max}
        step={step}
        value={text}
        onChange={(event) => change(event.target.value)}
        onBlur={leave}
      />
      <span className="export-field__suffix">{suffix}</span>
    </span>
  );
}
