// Settings, "Umleitungen": the forwarding templates of this device (order,
// delete, create), the ring time before "Bei Nichtannahme" applies, and
// busy-on-busy. Switching templates on and off is the main screen's job.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { callRoutingApi, type ForwardTarget, type ForwardType } from './api';
import type { ForwardPreset } from './local-settings';
import type { Reachability } from './reachability';
import { readRingTime, ringTimeToSave, showsRelayWarning, type RingTimeInfo } from './ring-time';
import { activeReachability } from './routing';
import { FORWARD_SETTINGS_TEXTS as T, FORWARD_TYPES, forwardTypeLabel, REACH_TEXTS, TARGET_KINDS } from './texts';
import './routing.css';

type SettingsApi = Pick<typeof callRoutingApi, 'ringtimeGet' | 'ringtimeSet' | 'ringtimeClear' | 'bobGet' | 'bobSet'>;

export interface ForwardSettingsProps {
  /** Defaults to the running main screen's. */
  reach?: Reachability | null;
  api?: SettingsApi;
  now?: () => number;
}

export function ForwardSettings(p: ForwardSettingsProps) {
  const running = useStore(activeReachability);
  const reach = p.reach ?? running;
  const api = p.api ?? callRoutingApi;
  return (
    <>
      <section class="settings-section routing-presets-section" aria-labelledby="routing-presets">
        <p class="settings-hint">{T.hint}</p>
        <h3 id="routing-presets">{T.presets}</h3>
        <p class="settings-hint">{T.presetsHint}</p>
        {reach ? <PresetList reach={reach} /> : <p>{REACH_TEXTS.loading}</p>}
      </section>
      {reach ? <CreatePreset reach={reach} now={p.now ?? Date.now} /> : null}
      <RingTimeAndBob api={api} reach={reach} />
    </>
  );
}

function PresetList({ reach }: { reach: Reachability }) {
  const s = useStore(reach.state);
  const list = s.presets;
  if (list.length === 0) return <p>{T.none}</p>;
  const move = (from: number, to: number) => {
    const next = [...list];
    const [item] = next.splice(from, 1);
    next.splice(to, 0, item!);
    reach.setPresets(next);
  };
  return (
    <ul class="routing-presets">
      {list.map((t, i) => (
        <li key={t.id} class="routing-preset">
          <span class="routing-preset-text">
            <span>{t.label}</span>
            <span class="routing-preset-sub">{T.line(forwardTypeLabel(t.type), reach.targetLabel(t.target))}</span>
          </span>
          <button type="button" aria-label={`${T.up}: ${t.label}`} title={T.up} disabled={i === 0} onClick={() => move(i, i - 1)}>
            ↑
          </button>
          <button type="button" aria-label={`${T.down}: ${t.label}`} title={T.down} disabled={i === list.length - 1} onClick={() => move(i, i + 1)}>
            ↓
          </button>
          <button type="button" aria-label={`${T.remove}: ${t.label}`} onClick={() => void reach.deletePreset(t)}>
            {T.remove}
          </button>
        </li>
      ))}
    </ul>
  );
}

const EXTERNAL = '__external';

function targetGroups(targets: readonly ForwardTarget[]) {
  return TARGET_KINDS.map((k) => ({ ...k, targets: targets.filter((t) => t.kind === k.kind) })).filter((g) => g.targets.length > 0);
}

function CreatePreset({ reach, now }: { reach: Reachability; now: () => number }) {
  const s = useStore(reach.state);
  const [name, setName] = useState('');
  const [type, setType] = useState<ForwardType>('always');
  const [target, setTarget] = useState('');
  const [external, setExternal] = useState(false);
  const groups = useMemo(() => targetGroups(s.targets), [s.targets]);
  const known = groups.some((g) => g.targets.some((t) => t.number === target));
  // A number typed before (or not among the loaded targets) keeps its free field.
  const showField = external || (target !== '' && !known);
  const blank = !target.trim();
  const create = () => {
    const number = target.trim();
    if (!number) return;
    const list = reach.state.get().presets;
    // Two templates made within one millisecond must not share an id: deleting one would take both.
    let stamp = now();
    while (list.some((t) => t.id === `p${stamp}`)) stamp += 1;
    const preset: ForwardPreset = { id: `p${stamp}`, label: name.trim() || reach.targetLabel(number), type, target: number };
    reach.setPresets([...list, preset]);
    setName('');
    setTarget('');
    setExternal(false);
  };
  return (
    <section class="settings-section" aria-labelledby="routing-create">
      <h3 id="routing-create">{T.create}</h3>
      <form
        class="routing-form"
        onSubmit={(e) => {
          e.preventDefault();
          create();
        }}
      >
        <input type="text" aria-label={T.nameLabel} placeholder={T.namePlaceholder} value={name} onInput={(e) => setName(e.currentTarget.value)} />
        <select aria-label={T.typeLabel} value={type} onChange={(e) => setType(e.currentTarget.value as ForwardType)}>
          {FORWARD_TYPES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
        <select
          aria-label={T.targetLabel}
          value={showField ? EXTERNAL : target}
          onChange={(e) => {
            const v = e.currentTarget.value;
            if (v === EXTERNAL) {
              setExternal(true);
              setTarget('');
            } else {
              setExternal(false);
              setTarget(v);
            }
          }}
        >
          <option value="">{T.chooseTarget}</option>
          {groups.map((g) => (
            <optgroup key={g.kind} label={g.label}>
              {g.targets.map((t) => (
                <option key={t.number} value={t.number}>
                  {t.label || t.number}
                </option>
              ))}
            </optgroup>
          ))}
          <option value={EXTERNAL}>{T.external}</option>
        </select>
        {showField ? (
          <input type="tel" aria-label={T.externalLabel} placeholder={T.externalPlaceholder} value={target} onInput={(e) => setTarget(e.currentTarget.value)} />
        ) : null}
        <button type="submit" disabled={blank}>
          {T.add}
        </button>
      </form>
      <p class="settings-hint">{T.typesHint}</p>
    </section>
  );
}

type Loaded<V> = { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; value: V };

function RingTimeAndBob({ api, reach }: { api: SettingsApi; reach: Reachability | null }) {
  const [ring, setRing] = useState<Loaded<RingTimeInfo>>({ kind: 'loading' });
  const [field, setField] = useState('');
  const [bob, setBob] = useState<Loaded<boolean>>({ kind: 'loading' });
  const [bobBusy, setBobBusy] = useState(false);
  const [bobFailed, setBobFailed] = useState(false);
  const running = useStore(activeReachability);
  const state = useStore((reach ?? running)?.state ?? NO_STATE);
  useEffect(() => {
    let live = true;
    api.ringtimeGet().then(
      (a) => {
        if (!live) return;
        const info = readRingTime(a);
        setRing({ kind: 'ready', value: info });
        setField(info.seconds === null ? '' : String(info.seconds));
      },
      () => live && setRing({ kind: 'failed' }),
    );
    api.bobGet().then(
      (a) => live && setBob({ kind: 'ready', value: a?.enabled === true }),
      () => {
        if (!live) return;
        setBob({ kind: 'failed' });
        setBobFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [api]);

  const save = async () => {
    if (ring.kind !== 'ready') return;
    const what = ringTimeToSave(field);
    if (!what) return;
    try {
      if ('clear' in what) await api.ringtimeClear();
      else await api.ringtimeSet(what.seconds);
    } catch {
      return; // the field stays as typed
    }
    const seconds = 'clear' in what ? null : what.seconds;
    setRing({ kind: 'ready', value: { ...ring.value, seconds } });
    setField(seconds === null ? '' : String(seconds));
  };
  const standard = async () => {
    if (ring.kind !== 'ready') return;
    try {
      await api.ringtimeClear();
    } catch {
      return;
    }
    setRing({ kind: 'ready', value: { ...ring.value, seconds: null } });
    setField('');
  };
  const switchBob = async (on: boolean) => {
    if (bob.kind !== 'ready') return;
    const prev = bob.value;
    setBob({ kind: 'ready', value: on });
    setBobBusy(true);
    try {
      await api.bobSet(on);
      setBobFailed(false);
    } catch {
      setBob({ kind: 'ready', value: prev });
      setBobFailed(true);
    } finally {
      setBobBusy(false);
    }
  };

  const pr = state ? state.pr : null;
  return (
    <>
      <section class="settings-section" aria-labelledby="routing-ringtime">
        <h3 id="routing-ringtime">{T.ringTime}</h3>
        <p class="settings-hint">{T.ringTimeHint}</p>
        {ring.kind === 'loading' ? <p>{REACH_TEXTS.loading}</p> : null}
        {ring.kind === 'failed' ? <p role="alert">{T.ringTimeFailed}</p> : null}
        {ring.kind === 'ready' ? (
          <>
            <div class="routing-ringtime">
              <input
                type="number"
                aria-label={T.ringTime}
                min={ring.value.min}
                max={ring.value.max}
                step={1}
                placeholder={String(ring.value.def)}
                value={field}
                onInput={(e) => setField(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    void save();
                  }
                }}
              />
              <span>{T.seconds}</span>
              <button type="button" onClick={() => void save()}>
                {T.save}
              </button>
              {ring.value.seconds !== null ? (
                <button type="button" onClick={() => void standard()}>
                  {T.standard}
                </button>
              ) : null}
            </div>
            <p class="settings-hint">
              {(ring.value.seconds !== null ? T.ownValue(ring.value.seconds, ring.value.def) : T.systemValue(ring.value.def)) + T.bounds(ring.value.min, ring.value.max)}
            </p>
            {showsRelayWarning(pr, field) ? <p class="routing-warning">{T.relayWarning}</p> : null}
          </>
        ) : null}
      </section>
      <section class="settings-section" aria-labelledby="routing-bob">
        <h3 id="routing-bob">{T.bob}</h3>
        <label class="settings-check">
          <input
            type="checkbox"
            checked={bob.kind === 'ready' && bob.value}
            disabled={bob.kind !== 'ready' || bobBusy}
            onChange={(e) => void switchBob(e.currentTarget.checked)}
          />
          {T.bobCheck}
        </label>
        {bobFailed ? <p role="alert">{T.bobFailed}</p> : null}
        <p class="settings-hint">{T.bobHint}</p>
      </section>
    </>
  );
}

const NO_STATE = { get: () => null, subscribe: () => () => undefined };
