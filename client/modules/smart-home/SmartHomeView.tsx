// The "Smart Home" pane: the hub's devices by room, each with its live state
// and its one-touch controls; devices of an unreachable source are shown
// offline and cannot be operated.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { smartDevicesApi, type SmartCommand, type SmartDeviceRecord, type SmartSource } from './api';
import { climateStep, deviceKind, dimmerValue, downSource, hasPositionSlider, shownRooms, sourceLabel, stateText, type DeviceKind } from './devices';
import { createReleaseSlider } from './release-slider';
import { createSmartHomeStore, shownDevice, type SmartHomeDeps, type SmartHomeState, type SmartHomeStore } from './smart-home-store';
import { NAV_LABEL } from './texts';
import * as T from './view-texts';
import './smart-home.css';

export interface SmartHomeViewProps extends Partial<ModuleViewProps> {
  /** Replace the service (tests). */
  deps?: Partial<SmartHomeDeps>;
}

export function SmartHomeView({ deps }: SmartHomeViewProps) {
  const [store] = useState<SmartHomeStore>(() => createSmartHomeStore({ ...smartDevicesApi, ...deps }));
  useEffect(() => store.start(), [store]);
  const s = useStore(store.state);

  if (s.phase === 'loading') {
    return (
      <Frame>
        <p class="sh-note">{T.LOADING}</p>
      </Frame>
    );
  }
  if (s.phase === 'refused' || s.phase === 'failed' || !s.board) {
    return (
      <Frame>
        <div class="sh-failed" role="alert">
          {s.phase === 'refused' ? (
            <>
              <strong>{T.REFUSED_TITLE}</strong>
              <p>{T.REFUSED_TEXT}</p>
            </>
          ) : (
            <p>{T.LOAD_FAILED}</p>
          )}
        </div>
      </Frame>
    );
  }
  const rooms = shownRooms(s.board);
  const sources = s.board.sources ?? [];
  const count = rooms.reduce((n, r) => n + r.devices.length, 0);
  return (
    <Frame>
      <div class="sh-bar">
        {count > 0 ? <span class="sh-count">{T.barText(count, rooms.length)}</span> : null}
        {sources.length > 0 ? (
          <ul class="sh-sources" aria-label={T.SOURCES}>
            {sources.map((src) => (
              <li key={src.id} class={`sh-source${src.status === 'ok' ? '' : ' sh-source-bad'}`} title={src.status ?? undefined}>
                {src.label || String(src.id)}
              </li>
            ))}
          </ul>
        ) : null}
        {s.refreshing ? <span class="sh-note">{T.LOADING}</span> : null}
        <button type="button" class="sh-refresh" disabled={s.refreshing} onClick={() => void store.load()}>
          {T.REFRESH}
        </button>
      </div>
      {s.error ? (
        <p class="sh-error" role="alert">
          {s.error}
        </p>
      ) : null}
      {count === 0 ? <p class="sh-note">{T.EMPTY}</p> : null}
      {rooms.map((room) => {
        const headId = `sh-room-${room.id ?? 'none'}`;
        return (
          <section key={room.id ?? 'none'} class="sh-room" aria-labelledby={headId}>
            <h3 id={headId}>
              {room.name} <span class="sh-room-count">{T.deviceCount(room.devices.length)}</span>
            </h3>
            <ul class="sh-tiles">
              {room.devices.map((d) => (
                <Tile key={d.id} device={shownDevice(s, d)} s={s} sources={sources} send={store.send} />
              ))}
            </ul>
          </section>
        );
      })}
    </Frame>
  );
}

function Frame({ children }: { children: ComponentChildren }) {
  return (
    <section class="sh-view" aria-labelledby="sh-head">
      <h2 id="sh-head">{NAV_LABEL}</h2>
      {children}
    </section>
  );
}

interface TileProps {
  device: SmartDeviceRecord;
  s: SmartHomeState;
  sources: readonly SmartSource[];
  send: SmartHomeStore['send'];
}

function Tile({ device, s, sources, send }: TileProps) {
  const kind = deviceKind(device);
  const id = String(device.id);
  const down = downSource(device, sources);
  const source = down ?? sources.find((x) => String(x.id) === String(device.source_id));
  const text = down ? T.sourceUnreachable(sourceLabel(device, down)) : stateText(device, kind, source);
  const nameId = `sh-dev-${id}`;
  const control: ControlProps = {
    device,
    disabled: down !== null,
    labelledBy: nameId,
    sending: s.sending.has(id),
    confirmed: s.confirmed.has(id),
    send: (command, confirm) => void send(device.id, command, confirm),
  };
  return (
    <li class={`sh-tile sh-kind-${kind}${s.pending.has(id) ? ' sh-pending' : ''}${down ? ' sh-offline' : ''}`} data-device={id}>
      <div class="sh-tile-head">
        <strong id={nameId} class="sh-name">
          {device.name}
        </strong>
        {down ? <span class="sh-offline-tag">{T.OFFLINE}</span> : null}
      </div>
      <span class="sh-state" aria-live="polite">
        {text}
      </span>
      <Controls kind={kind} {...control} />
    </li>
  );
}

interface ControlProps {
  device: SmartDeviceRecord;
  disabled: boolean;
  labelledBy: string;
  sending: boolean;
  confirmed: boolean;
  send(command: SmartCommand, confirm?: boolean): void;
}

function Controls({ kind, ...p }: ControlProps & { kind: DeviceKind }) {
  switch (kind) {
    case 'switch': {
      const on = p.device.state?.switch?.on === true;
      return (
        <div class="sh-controls">
          <button type="button" aria-pressed={on} aria-describedby={p.labelledBy} disabled={p.disabled} onClick={() => p.send({ action: on ? 'off' : 'on' })}>
            {on ? T.SWITCH_OFF : T.SWITCH_ON}
          </button>
        </div>
      );
    }
    case 'dimmer':
      return (
        <div class="sh-controls">
          <ReleaseRange label={T.BRIGHTNESS} value={dimmerValue(p.device.state)} disabled={p.disabled} onRelease={(value) => p.send({ capKey: 'light', value })} />
        </div>
      );
    case 'cover':
    case 'gate':
      return <CoverControls kind={kind} {...p} />;
    case 'climate':
      return (
        <div class="sh-controls">
          <button type="button" title={T.COLDER} aria-label={T.COLDER} disabled={p.disabled} onClick={() => p.send({ capKey: 'climate', value: climateStep(p.device.state, -0.5) })}>
            {T.COLDER_SIGN}
          </button>
          <button type="button" title={T.WARMER} aria-label={T.WARMER} disabled={p.disabled} onClick={() => p.send({ capKey: 'climate', value: climateStep(p.device.state, 0.5) })}>
            {T.WARMER_SIGN}
          </button>
        </div>
      );
    case 'door':
    case 'scene': {
      const door = kind === 'door';
      return (
        <div class="sh-controls">
          <button type="button" aria-describedby={p.labelledBy} disabled={p.disabled || p.sending} onClick={() => p.send({ action: door ? 'open' : 'on' }, true)}>
            {p.sending ? T.A_MOMENT : p.confirmed ? (door ? T.DOOR_DONE : T.SCENE_DONE) : door ? T.DOOR_OPEN : T.SCENE_START}
          </button>
        </div>
      );
    }
    case 'sensor':
      return null;
  }
}

function CoverControls({ kind, ...p }: ControlProps & { kind: 'cover' | 'gate' }) {
  const running = p.device.state?.cover?.state;
  const position = p.device.state?.cover?.position;
  const button = (label: string, action: 'open' | 'stop' | 'close', lit: boolean) => (
    <button type="button" class={lit ? 'sh-running' : undefined} aria-pressed={lit} aria-describedby={p.labelledBy} disabled={p.disabled} onClick={() => p.send({ action })}>
      {label}
    </button>
  );
  return (
    <div class="sh-controls">
      {kind === 'cover' && hasPositionSlider(p.device) ? (
        <ReleaseRange
          label={T.POSITION}
          value={typeof position === 'number' && Number.isFinite(position) ? Math.round(position) : 0}
          disabled={p.disabled}
          onRelease={(value) => p.send({ capKey: 'cover', value })}
        />
      ) : null}
      <div class="sh-buttons">
        {button(T.UP, 'open', running === 'opening')}
        {button(T.STOP, 'stop', false)}
        {button(T.DOWN, 'close', running === 'closing')}
      </div>
      {kind === 'gate' && (p.device.actions ?? []).length > 0 ? (
        <div class="sh-presets">
          {(p.device.actions ?? []).map((a) => (
            <button key={a.key} type="button" class="sh-preset" aria-describedby={p.labelledBy} disabled={p.disabled} onClick={() => p.send({ preset_key: a.key })}>
              {a.label || a.key}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

/** A 0–100 slider that sends once, where it was let go. */
function ReleaseRange({ label, value, disabled, onRelease }: { label: string; value: number; disabled: boolean; onRelease(value: number): void }) {
  const latest = useRef(onRelease);
  latest.current = onRelease;
  const [slider] = useState(() => createReleaseSlider((v) => latest.current(v)));
  const [, redraw] = useState(0);
  const release = () => {
    slider.release(value);
    redraw((n) => n + 1);
  };
  return (
    <label class="sh-range">
      <span aria-hidden="true">{label}</span>
      <input
        type="range"
        aria-label={label}
        min={0}
        max={100}
        step={1}
        value={slider.shown(value)}
        disabled={disabled}
        onInput={(e) => {
          slider.input(Number((e.currentTarget as HTMLInputElement).value));
          redraw((n) => n + 1);
        }}
        onPointerUp={release}
        onKeyUp={release}
        onBlur={release}
        onPointerLeave={(e) => {
          // Leaving with the button still down is part of a drag that goes on.
          if ((e as PointerEvent).buttons === 0) release();
        }}
      />
      <span class="sh-range-value" aria-hidden="true">
        {slider.shown(value)} %
      </span>
    </label>
  );
}
