// The field controls of the entity forms: labelled inputs, text areas, selects, alias pills and the "i" popover.
import * as Popover from '@radix-ui/react-popover';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { addAlias, parseAliases } from './entityModel';

/** The "i" beside a label: its text in a popover that a click elsewhere, Escape or scrolling closes. */
export function FieldInfo({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    window.addEventListener('scroll', close, true);
    return () => window.removeEventListener('scroll', close, true);
  }, [open]);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button type="button" className="field-info" aria-label="Field information">
          i
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="field-info__content" side="bottom" align="start" sideOffset={6} collisionPadding={12}>
          {children}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

function EntityField({ label, info, htmlFor, children }: { label: string; info?: ReactNode; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="entity-field">
      <div className="entity-field__label-row">
        <label className="entity-field__label" htmlFor={htmlFor}>
          {label}
        </label>
        {info && <FieldInfo>{info}</FieldInfo>}
      </div>
      {children}
    </div>
  );
}

export function TextField(props: {
  label: string;
  value: string;
  placeholder?: string;
  info?: ReactNode;
  /** The field takes the focus, its text selected, whenever this turns to a new value. */
  focus?: string | null;
  onChange(value: string): void;
}) {
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (props.focus) {
      input.current?.focus();
      input.current?.select();
    }
  }, [props.focus]);
  return (
    <EntityField label={props.label} info={props.info} htmlFor={id}>
      <input id={id} ref={input} className="field__input" value={props.value} placeholder={props.placeholder} onChange={(event) => props.onChange(event.target.value)} />
    </EntityField>
  );
}

export function TextAreaField(props: { label: string; value: string; rows: number; placeholder?: string; info?: ReactNode; onChange(value: string): void }) {
  const id = useId();
  return (
    <EntityField label={props.label} info={props.info} htmlFor={id}>
      <textarea
        id={id}
        className="field__input entity-form__textarea"
        rows={props.rows}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </EntityField>
  );
}

export function SelectField(props: { label: string; value: string; options: [string, string][]; info?: ReactNode; onChange(value: string): void }) {
  const id = useId();
  return (
    <EntityField label={props.label} info={props.info} htmlFor={id}>
      <select id={id} className="field__input" value={props.value} onChange={(event) => props.onChange(event.target.value)}>
        {props.options.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </EntityField>
  );
}

/** The aliases, held as the text of a JSON array, as removable pills with an input for more. */
export function AliasPills(props: { label: string; value: string; placeholder: string; info?: ReactNode; onChange(value: string): void }) {
  const id = useId();
  const [text, setText] = useState('');
  const aliases = parseAliases(props.value);
  const write = (next: string[]) => props.onChange(JSON.stringify(next));
  const commit = () => {
    const next = addAlias(aliases, text);
    setText('');
    if (next) write(next);
  };
  return (
    <EntityField label={props.label} info={props.info} htmlFor={id}>
      <div className="tag-input">
        {aliases.map((alias, index) => (
          <span key={`${index}-${alias}`} className="chip alias-pill">
            {alias}
            <button type="button" className="chip__remove" aria-label={`Remove ${alias}`} onClick={() => write(aliases.filter((_, at) => at !== index))}>
              ✕
            </button>
          </span>
        ))}
        <input
          id={id}
          className="tag-input__input"
          value={text}
          placeholder={aliases.length === 0 ? props.placeholder : undefined}
          onChange={(event) => setText(event.target.value)}
          onBlur={() => {
            if (text.trim()) commit();
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              commit();
            } else if (event.key === 'Backspace' && text === '' && aliases.length > 0) {
              write(aliases.slice(0, -1));
            }
          }}
        />
      </div>
    </EntityField>
  );
}

export const SectionTitle = ({ children, info }: { children: ReactNode; info?: ReactNode }) => (
  <div className="entity-form__section-title">
    <h3>{children}</h3>
    {info && <FieldInfo>{info}</FieldInfo>}
  </div>
);
