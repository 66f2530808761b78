// Settings: the switch for the incoming-call notification ("Einrichtung"),
// and the pointer to it from "Mitteilungen".
import './notify-settings.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { readText, writeText } from '../../core/storage';
import { NOTIFY_CALLS_KEY, checkNotificationPermission, browserNotifications, type NotificationSource, type PermissionOutcome } from './call-notify';
import { NOTIFY_TEXTS as T } from './texts';

export interface NotifySettingsSectionProps {
  notifications?: NotificationSource;
}

/** Switching on asks for the permission first; without it the switch stays off and says why. */
export function NotifySettingsSection({ notifications = browserNotifications }: NotifySettingsSectionProps) {
  const [on, setOn] = useState(() => readText(NOTIFY_CALLS_KEY) === 'on');
  const [warning, setWarning] = useState<Exclude<PermissionOutcome, 'ok'> | null>(null);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const change = async (wanted: boolean) => {
    if (!wanted) {
      writeText(NOTIFY_CALLS_KEY, 'off');
      setOn(false);
      setWarning(null);
      return;
    }
    setBusy(true);
    const outcome = await checkNotificationPermission(notifications);
    const granted = outcome === 'ok';
    writeText(NOTIFY_CALLS_KEY, granted ? 'on' : 'off');
    if (!mounted.current) return;
    setBusy(false);
    setOn(granted);
    setWarning(granted ? null : outcome);
  };

  return (
    <section class="settings-section notify-calls">
      <h3>{T.heading}</h3>
      <p>{T.intro}</p>
      <label class="notify-calls-switch">
        <input
          type="checkbox"
          checked={on}
          disabled={busy}
          onChange={(e) => void change((e.currentTarget as HTMLInputElement).checked)}
        />
        {T.checkbox}
      </label>
      {warning ? (
        <p class="settings-error" role="alert">
          {T.warnings[warning]}
        </p>
      ) : null}
    </section>
  );
}

export interface NotificationsPointerProps {
  onOpenEinrichtung: () => void;
}

/** "Mitteilungen": where the incoming-call notification is switched. */
export function NotificationsPointer({ onOpenEinrichtung }: NotificationsPointerProps) {
  return (
    <p class="notify-calls-pointer">
      {T.pointerBefore}
      <button type="button" class="link notify-calls-link" onClick={onOpenEinrichtung}>
        {T.pointerLink}
      </button>
      {T.pointerAfter}
    </p>
  );
}
