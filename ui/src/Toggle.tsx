interface Props {
  label: string;
  hint: string;
  checked: boolean;
  disabled: boolean;
  onChange: (on: boolean) => void;
}

// A controlled switch: it shows `checked`, whatever the user clicked, until
// its source changes.
export function Toggle({ label, hint, checked, disabled, onChange }: Props) {
  return (
    <label className={disabled ? "toggle disabled" : "toggle"}>
      <div className="grow">
        <p className="strong">{label}</p>
        <p className="muted small">{hint}</p>
      </div>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
    </label>
  );
}
