// The export dialog's settings, section by section.
import { useState, type ReactNode } from 'react';
import { fileUrl } from '../ipc';
import { EXPORT_SETTINGS_FIELDS } from '../ipc/calls';
import { useExportStore } from './exportStore';
import { NumberField } from './NumberField';
import { CUSTOM_PAGE_SIZE, fontsOf, matchPageSize, PAGE_SIZES, type FontCategory } from './presets';
import type { ExportSettings } from './types';

type Key = keyof ExportSettings;
type Options = [string, string][];

function Section({ title, closed = false, children }: { title: string; closed?: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(!closed);
  return (
    <section className={`export-section${open ? ' export-section--open' : ''}`}>
      <button type="button" className="export-section__header" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="export-section__chevron" aria-hidden="true">
          ›
        </span>
        {title}
      </button>
      {open && <div className="export-section__body">{children}</div>}
    </section>
  );
}

function Field({ label, id, hint, children }: { label: string; id: string; hint?: string; children: ReactNode }) {
  return (
    <div className="export-field">
      <label className="export-field__label" htmlFor={id}>
        {label}
      </label>
      {children}
      {hint && <p className="export-field__hint">{hint}</p>}
    </div>
  );
}

const fieldId = (key: string) => `export-${key}`;

const LABELS = new Map(EXPORT_SETTINGS_FIELDS.map(({ key, label }) => [key, label]));
/** The field's label as the back end names it. */
const labelOf = (key: Key) => LABELS.get(key) ?? key;

const FONT_GROUPS: [string, FontCategory][] = [
  ['Serif — Body Text', 'serif'],
  ['Display — Headings', 'display'],
  ['Sans-Serif — Modern', 'sans-serif'],
];
const HEADING_FONT_GROUPS: [string, FontCategory][] = [
  ['Display', 'display'],
  ['Serif', 'serif'],
  ['Sans-Serif', 'sans-serif'],
];

function FontGroups({ groups }: { groups: [string, FontCategory][] }) {
  return (
    <>
      {groups.map(([label, category]) => (
        <optgroup key={label} label={label}>
          {fontsOf(category).map((font) => (
            <option key={font.id} value={font.family}>
              {font.label}
            </option>
          ))}
        </optgroup>
      ))}
    </>
  );
}

export function SettingsPanel() {
  const settings = useExportStore((s) => s.settings);
  const format = useExportStore((s) => s.format);
  const coverImagePath = useExportStore((s) => s.coverImagePath);
  const update = useExportStore((s) => s.updateSettings);

  const number = (key: Key, min: number, max: number, step: number, suffix: string, hint?: string, label = labelOf(key)) => (
    <Field label={label} id={fieldId(key)} hint={hint}>
      <NumberField
        id={fieldId(key)}
        value={settings[key] as number}
        min={min}
        max={max}
        step={step}
        suffix={suffix}
        onChange={(value) => update({ [key]: value })}
      />
    </Field>
  );
  const toggle = (key: Key, words: [string, string], hint?: string) => {
    const on = settings[key] as boolean;
    return (
      <Field label={labelOf(key)} id={fieldId(key)} hint={hint}>
        <label className="export-switch">
          <input
            id={fieldId(key)}
            type="checkbox"
            role="switch"
            className="export-switch__input"
            checked={on}
            onChange={(event) => update({ [key]: event.target.checked })}
          />
          <span className="export-switch__text">{on ? words[0] : words[1]}</span>
        </label>
      </Field>
    );
  };
  const list = (key: Key, options: Options, hint?: string) => (
    <Field label={labelOf(key)} id={fieldId(key)} hint={hint}>
      <select
        id={fieldId(key)}
        className="field__input export-field__select"
        value={settings[key] as string}
        onChange={(event) => update({ [key]: event.target.value })}
      >
        {options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );
  const text = (key: Key, placeholder?: string) => (
    <Field label={labelOf(key)} id={fieldId(key)}>
      <input
        id={fieldId(key)}
        className="field__input export-field__input"
        value={settings[key] as string}
        placeholder={placeholder}
        onChange={(event) => update({ [key]: event.target.value })}
      />
    </Field>
  );

  const pageSize = matchPageSize(settings.pageWidth, settings.pageHeight);
  const mirrored = settings.mirrorMargins;

  return (
    <div className="export-settings">
      <Section title="Page">
        <Field label="Page Size" id={fieldId('pageSize')}>
          <select
            id={fieldId('pageSize')}
            className="field__input export-field__select"
            value={pageSize}
            onChange={(event) => {
              const size = PAGE_SIZES.find((candidate) => candidate.id === event.target.value);
              if (size) update({ pageWidth: size.width, pageHeight: size.height });
            }}
          >
            {PAGE_SIZES.map((size) => (
              <option key={size.id} value={size.id}>
                {size.label}
              </option>
            ))}
            {pageSize === CUSTOM_PAGE_SIZE && <option value={CUSTOM_PAGE_SIZE}>Custom</option>}
          </select>
        </Field>
        {number('pageWidth', 3, 15, 0.05, 'in')}
        {number('pageHeight', 4, 20, 0.05, 'in')}
      </Section>
      <Section title="Margins">
        {number('marginTop', 0.2, 3, 0.05, 'in')}
        {number('marginBottom', 0.2, 3, 0.05, 'in')}
        {number('marginInside', 0.2, 3, 0.05, 'in', undefined, mirrored ? labelOf('marginInside') : 'Left')}
        {number('marginOutside', 0.2, 3, 0.05, 'in', undefined, mirrored ? labelOf('marginOutside') : 'Right')}
        {toggle('mirrorMargins', ['On', 'Off'], 'Swap inside/outside on alternating pages for print binding')}
      </Section>
      <Section title="Typography">
        <Field label={labelOf('fontFamily')} id={fieldId('fontFamily')}>
          <select
            id={fieldId('fontFamily')}
            className="field__input export-field__select"
            value={settings.fontFamily}
            onChange={(event) => update({ fontFamily: event.target.value })}
          >
            <FontGroups groups={FONT_GROUPS} />
          </select>
        </Field>
        <Field
          label={labelOf('headingFontFamily')}
          id={fieldId('headingFontFamily')}
          hint="Leave as 'Same as body' to use the body font for headings"
        >
          <select
            id={fieldId('headingFontFamily')}
            className="field__input export-field__select"
            value={settings.headingFontFamily}
            onChange={(event) => update({ headingFontFamily: event.target.value })}
          >
            <option value="">Same as body font</option>
            <FontGroups groups={HEADING_FONT_GROUPS} />
          </select>
        </Field>
        {number('fontSize', 8, 18, 0.5, 'pt')}
        {number('lineSpacing', 1, 3, 0.1, '×')}
        {number(
          'paragraphSpacing',
          0,
          3,
          0.1,
          'em',
          'Extra space between paragraphs (0 = automatic based on style)',
        )}
        {list('paragraphStyle', [
          ['indented', 'Indented first line'],
          ['block', 'Block (no indent, space between)'],
        ])}
        {settings.paragraphStyle === 'indented' && number('firstLineIndent', 0, 1.5, 0.05, 'in')}
        {toggle('hyphenation', ['On', 'Off'], 'Enable automatic word hyphenation at line breaks')}
        {toggle('dropCaps', ['On', 'Off'], 'Enlarge the first letter of each chapter')}
      </Section>
      <Section title="Page Numbers">
        {list('pageNumbers', [
          ['none', 'None'],
          ['bottom-center', 'Bottom centre'],
          ['bottom-outside', 'Bottom outside (alternating)'],
          ['top-outside', 'Top outside (alternating)'],
        ])}
        {toggle('includeToc', ['Yes', 'No'], 'The preview only shows the first two chapters')}
      </Section>
      <Section title="Chapters" closed>
        {list('chapterAlignment', [
          ['center', 'Centre'],
          ['left', 'Left'],
        ])}
        {list(
          'chapterNumberFormat',
          [
            ['none', 'None'],
            ['numeric', 'Numeric (Chapter 1, Chapter 2…)'],
            ['word', 'Words (Chapter One, Chapter Two…)'],
            ['roman', 'Roman (Chapter I, Chapter II…)'],
          ],
          'Show a number label above each chapter heading',
        )}
        {list('chapterStartOn', [
          ['next-page', 'Next page'],
          ['right-page', 'Right page (recto)'],
        ])}
      </Section>
      <Section title="Scene Breaks" closed>
        {text('sceneBreakText')}
        {list('sceneBreakSpacing', [
          ['normal', 'Normal'],
          ['wide', 'Wide'],
        ])}
      </Section>
      <Section title="Title Page" closed>
        {toggle('includeTitlePage', ['Yes', 'No'])}
        {settings.includeTitlePage && text('authorName', 'Leave blank to omit')}
        {settings.includeTitlePage &&
          list('titlePageAlignment', [
            ['center', 'Centre'],
            ['left', 'Left'],
          ])}
      </Section>
      {format === 'epub' && (
        <Section title="Cover Image" closed>
          {coverImagePath ? (
            <>
              <img className="export-cover__image" src={fileUrl(coverImagePath)} alt="Cover" />
              <p className="export-field__hint">This cover will be embedded in the EPUB.</p>
            </>
          ) : (
            <p className="export-field__hint">No cover image set.</p>
          )}
          <p className="export-field__hint">Manage the cover image from the book&apos;s context panel.</p>
        </Section>
      )}
    </div>
  );
}
