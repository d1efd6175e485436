// Small form fields shared by the settings views, and the settings' labels.
import { SETTINGS_FIELDS } from '../ipc/calls';
import type { Settings } from '../model/settingsTypes';

const FIELDS = new Map(SETTINGS_FIELDS.map((field) => [field.key, field]));

function labelled(key: keyof Settings) {
  const field = FIELDS.get(key);
  if (field === undefined) throw new Error(`the setting ${key} has no label`);
  return field;
}

/** A setting's label, as its row in the back end's settings table names it. */
export function settingLabel(key: keyof Settings): string {
  return labelled(key).label;
}

/** A setting's label in the setup wizard and the AI settings dialog: its row's short label, else its label. */
export function settingShortLabel(key: keyof Settings): string {
  const field = labelled(key);
  return field.short_label ?? field.label;
}

export function NumberField({
  label,
  description,
  value,
  min,
  max,
  step = 1,
  onChange,
}: {
  label: string;
  description: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange(value: number): void;
}) {
  return (
    <div className="settings-field">
      <label className="settings-field__label">
        {label}
        <input
          className="field__input field__input--number"
          type="number"
          min={min}
          max={max}
          step={step}
          value={Number.isFinite(value) ? value : 0}
          onChange={(e) => {
            const parsed = parseFloat(e.target.value);
            onChange(Number.isNaN(parsed) ? 0 : parsed);
          }}
        />
      </label>
      <p className="settings-field__desc">{description}</p>
    </div>
  );
}

export function Checkbox({ label, description, checked, onChange }: { label: string; description?: string; checked: boolean; onChange(v: boolean): void }) {
  return (
    <div className="settings-field settings-field--check">
      <label className="settings-field__check">
        <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
        <span>{label}</span>
      </label>
      {description && <p className="settings-field__desc">{description}</p>}
    </div>
  );
}

export function StatusRow({ checking, connected, text }: { checking: boolean; connected: boolean; text: string }) {
  const dot = checking ? 'settings-field__dot--checking' : connected ? 'settings-field__dot--ok' : 'settings-field__dot--off';
  return (
    <div className="settings-field__status">
      <span className={`settings-field__dot ${dot}`} />
      <span className="settings-field__status-text">{text}</span>
    </div>
  );
}
