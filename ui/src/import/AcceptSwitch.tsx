// The small on/off switch of the review: whether an entry goes into the story bible.
export function AcceptSwitch({ checked, label, onChange }: { checked: boolean; label: string; onChange(): void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={`import-switch${checked ? ' import-switch--on' : ''}`}
      onClick={onChange}
    >
      <span className="import-switch__knob" aria-hidden="true" />
    </button>
  );
}
