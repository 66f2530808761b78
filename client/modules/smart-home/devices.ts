// What a device is and how it reads: its kind, its state text, the rooms it
// is shown in, and the state a command would leave it in. Pure, so that the
// rules can be checked as tables.
import type { SmartBoard, SmartCommand, SmartDeviceRecord, SmartDeviceState, SmartSource } from './api';
import * as T from './view-texts';

export type DeviceKind = 'gate' | 'door' | 'scene' | 'climate' | 'cover' | 'sensor' | 'dimmer' | 'switch';

const lower = (s: string | null | undefined) => (s ?? '').toLowerCase();

/** Decided in this order: a garage door is a gate before it is a cover. */
export function deviceKind(d: SmartDeviceRecord): DeviceKind {
  const cls = lower(d.device_class);
  const obj = lower(d.object_type);
  const caps = (d.capabilities ?? []).map((c) => ({ type: lower(c.type), ui: lower(c.uiComponent) }));
  const cap = (type: string) => caps.some((c) => c.type === type);
  if (cls.startsWith('cover:gate') || cls.startsWith('cover:garage') || obj === 'tor') return 'gate';
  if (cls === 'lock' || obj === 'tuer') return 'door';
  if (cls === 'scene' || obj === 'szene') return 'scene';
  if (cls === 'climate' || cap('climate') || obj === 'heizung' || obj === 'lueftung') return 'climate';
  if (cls.startsWith('cover') || cap('cover') || obj === 'rolladen' || obj === 'blind') return 'cover';
  if (cls.startsWith('sensor') || cls.startsWith('binary_sensor') || cap('sensor') || cap('binary')) return 'sensor';
  const brightness = d.state?.switch?.brightness;
  if (caps.some((c) => c.ui.includes('slider') || c.ui === 'dimmer' || c.type === 'dim') || (brightness !== undefined && brightness !== null) || obj === 'dimmer') {
    return 'dimmer';
  }
  return 'switch';
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

const oneDecimal = new Intl.NumberFormat('de-DE', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** German, one decimal; "–" when missing or not a number. */
export function formatNumber(v: unknown): string {
  return isNumber(v) ? oneDecimal.format(v) : T.MISSING_NUMBER;
}

export interface ShownRoom {
  /** null for the devices in no room ("Ohne Raum"). */
  id: number | string | null;
  name: string;
  devices: SmartDeviceRecord[];
}

const collator = new Intl.Collator('de', { numeric: true, sensitivity: 'base' });

/** Rooms by their sort order (100 when missing), then by name; the devices in no room last; empty rooms left out. */
export function shownRooms(board: SmartBoard): ShownRoom[] {
  const rooms = (board.rooms ?? [])
    .filter((r) => (r.devices ?? []).length > 0)
    .map((r, i) => ({ r, i }))
    .sort((a, b) => (a.r.sort_order ?? 100) - (b.r.sort_order ?? 100) || collator.compare(a.r.name ?? '', b.r.name ?? '') || a.i - b.i)
    .map(({ r }) => ({ id: r.id, name: r.name ?? '', devices: r.devices ?? [] }));
  const unassigned = board.unassigned ?? [];
  return unassigned.length > 0 ? [...rooms, { id: null, name: T.NO_ROOM, devices: unassigned }] : rooms;
}

/** The source a device belongs to, when its status is not "ok"; null for a device that can be operated. */
export function downSource(d: SmartDeviceRecord, sources: readonly SmartSource[]): SmartSource | null {
  if (d.source_id === undefined || d.source_id === null) return null;
  const source = sources.find((s) => String(s.id) === String(d.source_id));
  return source && source.status !== 'ok' ? source : null;
}

export const sourceLabel = (d: SmartDeviceRecord, source: SmartSource | null | undefined) => source?.label || d.adapter || '';

function coverText(kind: DeviceKind, cover: SmartDeviceState['cover']): string {
  const state = cover?.state;
  if (state === 'opening') return T.OPENING;
  if (state === 'closing') return T.CLOSING;
  const position = cover?.position;
  if (kind === 'cover' && isNumber(position)) {
    if (position >= 100) return T.fullyOpen;
    if (position <= 0) return T.fullyClosed;
    return T.partly(Math.round(position));
  }
  const named: Record<string, string> = { open: T.OPEN, closed: T.CLOSED, stopped: T.STOPPED };
  if (state && named[state]) return named[state];
  return kind === 'gate' && !state ? T.CLOSED : T.NONE;
}

function climateText(climate: SmartDeviceState['climate']): string {
  const mode = climate?.mode;
  const named: Record<string, string> = { heat: T.HEATS, cool: T.COOLS, off: T.OFF };
  let text = mode ? (named[mode] ?? mode) : T.NONE;
  if (climate?.target !== undefined && climate.target !== null) text += T.setPoint(formatNumber(climate.target));
  if (isNumber(climate?.current)) text += T.measured(formatNumber(climate.current));
  return text;
}

function sensorText(d: SmartDeviceRecord, source: SmartSource | null | undefined): string {
  const state = d.state ?? {};
  if (state.binary) {
    const on = state.binary.on === true;
    return /door|window|fenster/.test(lower(d.device_class)) ? (on ? T.OPEN : T.CLOSED) : on ? T.DETECTED : T.QUIET;
  }
  const value = state.sensor?.value;
  if (value !== undefined && value !== null && value !== '') {
    const shown = isNumber(value) ? formatNumber(value) : String(value);
    return state.sensor?.unit ? `${shown} ${state.sensor.unit}` : shown;
  }
  return sourceLabel(d, source) || T.SENSOR;
}

/** What a tile says of its device's state. */
export function stateText(d: SmartDeviceRecord, kind: DeviceKind, source?: SmartSource | null): string {
  const state = d.state ?? {};
  switch (kind) {
    case 'switch':
      return state.switch?.on ? T.ON : T.OFF;
    case 'dimmer': {
      if (!state.switch?.on) return T.OFF;
      const b = state.switch.brightness;
      return isNumber(b) ? `${T.ON} · ${Math.round(b)} %` : T.ON;
    }
    case 'cover':
    case 'gate':
      return coverText(kind, state.cover);
    case 'climate':
      return climateText(state.climate);
    case 'door':
      return T.DOOR_TEXT;
    case 'scene':
      return T.SCENE_TEXT;
    case 'sensor':
      return sensorText(d, source);
  }
}

/** The dimmer slider's value: the brightness, full for a light on without one, 0 when off. */
export function dimmerValue(state: SmartDeviceState | null | undefined): number {
  if (!state?.switch?.on) return 0;
  const b = state.switch.brightness;
  return isNumber(b) ? Math.round(b) : 100;
}

export const CLIMATE_STEP = 0.5;
export const CLIMATE_MIN = 10;
export const CLIMATE_MAX = 28;

/** The set point "–" (delta −0.5) or "+" (+0.5) sends: from the present one, 20 when none, kept in 10–28. */
export function climateStep(state: SmartDeviceState | null | undefined, delta: number): number {
  const target = state?.climate?.target;
  const from = isNumber(target) ? target : 20;
  return Math.round(Math.min(CLIMATE_MAX, Math.max(CLIMATE_MIN, from + delta)) * 10) / 10;
}

/** Whether a cover gets a position slider: it reports a position, or a settable cover capability is not button-only. */
export function hasPositionSlider(d: SmartDeviceRecord): boolean {
  if (isNumber(d.state?.cover?.position)) return true;
  return (d.capabilities ?? []).some((c) => lower(c.type) === 'cover' && c.setable === true && c.uiComponent !== 'cover_buttons');
}

/** The state a command will leave the device in, shown until the hub says otherwise. */
export function expectedState(state: SmartDeviceState | null | undefined, command: SmartCommand): SmartDeviceState {
  const next: SmartDeviceState = { ...state };
  if ('action' in command) {
    const a = command.action;
    if (a === 'on' || a === 'off') next.switch = { ...next.switch, on: a === 'on' };
    else next.cover = { ...next.cover, state: a === 'open' ? 'opening' : a === 'close' ? 'closing' : 'stopped' };
  } else if ('capKey' in command) {
    const { capKey } = command;
    const value = command.value;
    const key: string = capKey;
    if (key === 'cover' && isNumber(value)) {
      const before = next.cover?.position;
      next.cover = { ...next.cover, position: value, state: isNumber(before) && value < before ? 'closing' : 'opening' };
    } else if ((key === 'light' || key === 'switch') && isNumber(value)) {
      next.switch = { ...next.switch, brightness: value, on: value > 0 };
    } else if (key === 'climate' && isNumber(value)) {
      next.climate = { ...next.climate, target: value };
    } else if (key === 'climate_mode' && typeof value === 'string') {
      next.climate = { ...next.climate, mode: value };
    }
  }
  return next;
}
