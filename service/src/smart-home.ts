/**
 * The company hub's smart devices: the sources (the systems the devices come
 * from) with their health, the rooms, and every device with its state and
 * its commands.
 *
 * States change over time as the real devices would: a cover runs a few
 * percent per second to its target, a gate takes seconds to open, a heated
 * room warms slowly towards its set point, a measured value wanders. Nothing
 * runs in the background for that: a device keeps its settled state and,
 * while it is under way, where it started, where it goes and since when; its
 * present state is computed from those on every read, and a command first
 * settles the device at its present state. A scene runs its steps on the
 * company's devices as if each had been sent on its own.
 *
 * Everything belongs to the module "smartdevices": a company without it gets
 * 403 with `code: "module_not_enabled"`. A device of a source that is not
 * "ok" cannot be operated (409).
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { HttpError, type Context } from './context.ts';
import type { Db } from './db.ts';

export const MODULE = 'smartdevices';

export const MODULE_OFF = 'Das Modul „Smart Home“ ist für diese Firma nicht freigeschaltet.';
export const DEVICE_NOT_FOUND = 'Gerät nicht gefunden.';
export const sourceUnreachable = (label: string) => `Quelle „${label}“ nicht erreichbar. Das Gerät lässt sich gerade nicht bedienen.`;
export const NO_COMMAND = 'Kein Befehl angegeben.';
export const ONE_COMMAND = 'Ein Befehl ist entweder action, capKey mit value oder preset_key.';
export const notTaken = (name: string) => `Das Gerät „${name}“ nimmt diesen Befehl nicht an.`;
export const BAD_BRIGHTNESS = 'Helligkeit muss eine Zahl von 0 bis 100 sein.';
export const BAD_POSITION = 'Position muss eine Zahl von 0 bis 100 sein.';
export const BAD_TARGET = 'Solltemperatur muss eine Zahl von 10 bis 28 °C sein.';
export const BAD_MODE = 'Unbekannte Betriebsart (heat, cool, auto oder off).';
export const UNKNOWN_PRESET = 'Diese Voreinstellung hat das Tor nicht.';

/** Percent per millisecond: a blind runs its whole way in 20 s, a gate in 8 s. */
export const COVER_RATE = 5 / 1000;
export const GATE_RATE = 100 / 8000;
/** Degrees per millisecond a heated or cooled room moves towards its set point. */
export const CLIMATE_RATE = 0.5 / 60_000;
export const TARGET_MIN = 10;
export const TARGET_MAX = 28;
const MODES = ['heat', 'cool', 'auto', 'off'];

export type DeviceKind = 'gate' | 'door' | 'scene' | 'climate' | 'cover' | 'sensor' | 'dimmer' | 'switch';

export interface Capability {
  type: string;
  uiComponent?: string;
  setable?: boolean;
}

export interface DeviceState {
  switch?: { on: boolean; brightness?: number };
  cover?: { state: 'open' | 'closed' | 'opening' | 'closing' | 'stopped'; position?: number };
  climate?: { mode: string; current?: number; target?: number };
  binary?: { on: boolean };
  sensor?: { value: number; unit?: string };
}

/**
 * Under way: a cover or gate running from one position to another, a room's
 * temperature moving towards the set point, or a measured value that swings
 * around its stored one.
 */
type Motion =
  | { kind: 'run'; from: number; to: number; at: number }
  | { kind: 'warm'; from: number; to: number; at: number }
  | { kind: 'wave'; amplitude: number; periodMs: number };

export interface Preset {
  key: string;
  label?: string;
  /** Where the gate runs for it. */
  position: number;
}

/** One thing a scene does: a command to a device of the company. */
export interface SceneStep {
  device: number;
  command: SmartCommand;
}

interface DeviceRow {
  id: number;
  room_id: number | null;
  source_id: number;
  name: string;
  device_class: string;
  object_type: string | null;
  capabilities: string;
  state: string;
  /** A gate's presets (Preset[]), or what a scene does (SceneStep[]). */
  presets: string | null;
  shows_position: number;
  motion: string | null;
}

interface SourceRow {
  id: number;
  label: string;
  adapter: string;
  status: string;
}

/** The hub's own reading of what a device is; the client decides the same way, in the same order. */
export function deviceKind(d: { device_class: string; object_type?: string | null; capabilities?: Capability[]; state?: DeviceState }): DeviceKind {
  const cls = d.device_class.toLowerCase();
  const obj = (d.object_type ?? '').toLowerCase();
  const caps = (d.capabilities ?? []).map((c) => ({ type: c.type.toLowerCase(), ui: (c.uiComponent ?? '').toLowerCase() }));
  const cap = (type: string) => caps.some((c) => c.type === type);
  if (cls.startsWith('cover:gate') || cls.startsWith('cover:garage') || obj === 'tor') return 'gate';
  if (cls === 'lock' || obj === 'tuer') return 'door';
  if (cls === 'scene' || obj === 'szene') return 'scene';
  if (cls === 'climate' || cap('climate') || obj === 'heizung' || obj === 'lueftung') return 'climate';
  if (cls.startsWith('cover') || cap('cover') || obj === 'rolladen' || obj === 'blind') return 'cover';
  if (cls.startsWith('sensor') || cls.startsWith('binary_sensor') || cap('sensor') || cap('binary')) return 'sensor';
  if (caps.some((c) => c.ui.includes('slider') || c.ui === 'dimmer' || c.type === 'dim') || d.state?.switch?.brightness !== undefined || obj === 'dimmer') {
    return 'dimmer';
  }
  return 'switch';
}

const round1 = (n: number) => Math.round(n * 10) / 10;

/** Where a motion stands at `now`, and whether it has arrived. */
function along(m: { from: number; to: number; at: number }, rate: number, now: number): { value: number; done: boolean } {
  const span = Math.abs(m.to - m.from);
  const moved = Math.max(0, now - m.at) * rate;
  if (moved >= span) return { value: m.to, done: true };
  return { value: m.from + Math.sign(m.to - m.from) * moved, done: false };
}

/** The device's state at `now`, with every internal figure (a gate's position too). */
function presentState(row: DeviceRow, now: number): DeviceState {
  const state = JSON.parse(row.state) as DeviceState;
  const motion = row.motion ? (JSON.parse(row.motion) as Motion) : null;
  if (!motion) return state;
  if (motion.kind === 'run' && state.cover) {
    const rate = deviceKind(rowDevice(row)) === 'gate' ? GATE_RATE : COVER_RATE;
    const { value, done } = along(motion, rate, now);
    const moving = motion.to > motion.from ? 'opening' : 'closing';
    state.cover = { state: done ? (value <= 0 ? 'closed' : 'open') : moving, position: value };
  } else if (motion.kind === 'warm' && state.climate) {
    state.climate.current = round1(along(motion, CLIMATE_RATE, now).value);
  } else if (motion.kind === 'wave' && state.sensor) {
    state.sensor.value = round1(state.sensor.value + motion.amplitude * Math.sin((2 * Math.PI * now) / motion.periodMs));
  }
  return state;
}

/** What the hub reports: positions in whole percent, and only for devices that tell theirs. */
function reportedState(row: DeviceRow, now: number): DeviceState {
  const state = presentState(row, now);
  if (state.cover) {
    const { position, ...rest } = state.cover;
    state.cover = row.shows_position && position !== undefined ? { ...rest, position: Math.round(position) } : rest;
  }
  return state;
}

const rowDevice = (row: DeviceRow) => ({
  device_class: row.device_class,
  object_type: row.object_type,
  capabilities: JSON.parse(row.capabilities) as Capability[],
  state: JSON.parse(row.state) as DeviceState,
});

export type SmartCommand = { action: string } | { capKey: string; value: unknown } | { preset_key: string };

/** Reads a command body: exactly one of its three forms. */
export function readCommand(body: unknown): SmartCommand {
  const b = (body ?? {}) as Record<string, unknown>;
  const keys = Object.keys(b);
  if (keys.length === 0) throw new HttpError(400, NO_COMMAND);
  if (keys.length === 1 && typeof b.action === 'string') return { action: b.action };
  if (keys.length === 1 && typeof b.preset_key === 'string') return { preset_key: b.preset_key };
  if (keys.length === 2 && typeof b.capKey === 'string' && 'value' in b) return { capKey: b.capKey, value: b.value };
  throw new HttpError(400, ONE_COMMAND);
}

const numberIn = (v: unknown, min: number, max: number, error: string): number => {
  if (typeof v !== 'number' || !Number.isFinite(v) || v < min || v > max) throw new HttpError(400, error);
  return v;
};

/** A room moves towards its set point only when the mode works that way. */
function warmTowards(climate: NonNullable<DeviceState['climate']>, now: number): Motion | null {
  const { mode, current, target } = climate;
  if (current === undefined || target === undefined) return null;
  const heats = (mode === 'heat' || mode === 'auto') && current < target;
  const cools = (mode === 'cool' || mode === 'auto') && current > target;
  return heats || cools ? { kind: 'warm', from: current, to: target, at: now } : null;
}

/**
 * The device's new settled state and motion after `command`, from its state
 * at `now`; 400 for a command its kind does not take or a value out of range.
 */
export function applyCommand(row: DeviceRow, command: SmartCommand, now: number): { state: DeviceState; motion: Motion | null } {
  const kind = deviceKind(rowDevice(row));
  const state = presentState(row, now);
  const old = row.motion ? (JSON.parse(row.motion) as Motion) : null;
  // A swinging value keeps swinging; anything under way has been settled above.
  const keep = old?.kind === 'wave' ? old : null;
  const refuse = () => new HttpError(400, notTaken(row.name));
  const action = 'action' in command ? command.action : null;
  const capKey = 'capKey' in command ? command.capKey : null;

  const run = (to: number): { state: DeviceState; motion: Motion | null } => {
    const from = state.cover?.position ?? (state.cover?.state === 'open' ? 100 : 0);
    state.cover = { state: state.cover?.state ?? 'closed', position: from };
    return { state, motion: { kind: 'run', from, to, at: now } };
  };

  switch (kind) {
    case 'switch':
      if (action !== 'on' && action !== 'off') throw refuse();
      state.switch = { ...state.switch, on: action === 'on' };
      return { state, motion: keep };
    case 'dimmer': {
      if (action === 'on' || action === 'off') {
        // Off keeps the brightness: back on, the light comes at it again (full when it had none).
        const last = state.switch?.brightness;
        state.switch = { on: action === 'on', brightness: last && last > 0 ? last : 100 };
        return { state, motion: keep };
      }
      if (capKey !== 'light' && capKey !== 'switch') throw refuse();
      const value = Math.round(numberIn((command as { value: unknown }).value, 0, 100, BAD_BRIGHTNESS));
      state.switch = { on: value > 0, brightness: value };
      return { state, motion: keep };
    }
    case 'cover':
    case 'gate': {
      if (action === 'open') return run(100);
      if (action === 'close') return run(0);
      if (action === 'stop') {
        // Only a running cover stops; one at rest stays as it is.
        if (state.cover && (state.cover.state === 'opening' || state.cover.state === 'closing')) state.cover.state = 'stopped';
        return { state, motion: null };
      }
      if (kind === 'cover' && capKey === 'cover') return run(Math.round(numberIn((command as { value: unknown }).value, 0, 100, BAD_POSITION)));
      if (kind === 'gate' && 'preset_key' in command) {
        const preset = (row.presets ? (JSON.parse(row.presets) as Preset[]) : []).find((p) => p.key === command.preset_key);
        if (!preset) throw new HttpError(400, UNKNOWN_PRESET);
        return run(preset.position);
      }
      throw refuse();
    }
    case 'climate': {
      const climate = { mode: 'off', ...state.climate };
      if (capKey === 'climate') climate.target = round1(numberIn((command as { value: unknown }).value, TARGET_MIN, TARGET_MAX, BAD_TARGET));
      else if (capKey === 'climate_mode') {
        const mode = (command as { value: unknown }).value;
        if (typeof mode !== 'string' || !MODES.includes(mode)) throw new HttpError(400, BAD_MODE);
        climate.mode = mode;
      } else throw refuse();
      state.climate = climate;
      return { state, motion: warmTowards(climate, now) };
    }
    case 'door':
      // An impulse: the door opens briefly and locks again by itself.
      if (action !== 'open') throw refuse();
      return { state, motion: keep };
    case 'scene':
      // Its steps are run by the route, which can reach the other devices.
      if (action !== 'on') throw refuse();
      return { state, motion: keep };
    case 'sensor':
      throw refuse();
  }
}

function requireModule(db: Db, tenantId: number): void {
  const on = db.prepare('SELECT 1 FROM tenant_modules WHERE tenant_id = ? AND module = ?').get(tenantId, MODULE);
  if (!on) throw new HttpError(403, MODULE_OFF, 'module_not_enabled');
}

const COLUMNS = 'id, room_id, source_id, name, device_class, object_type, capabilities, state, presets, shows_position, motion';

export function smartHomeRoutes(app: FastifyInstance, ctx: Context): void {
  const { db } = ctx;

  const company = (request: FastifyRequest) => {
    const { tenantId } = request.auth!;
    requireModule(db, tenantId);
    return tenantId;
  };
  const devicesOf = (tenantId: number) =>
    db.prepare(`SELECT ${COLUMNS} FROM smart_devices WHERE tenant_id = ? ORDER BY name, id`).all(tenantId) as DeviceRow[];
  const reachable = db.prepare(
    `SELECT ${COLUMNS.split(', ').map((c) => `d.${c}`).join(', ')}
     FROM smart_devices d JOIN smart_sources s ON s.id = d.source_id
     WHERE d.id = ? AND d.tenant_id = ? AND s.status = 'ok'`,
  );
  const sourcesOf = (tenantId: number) =>
    db.prepare('SELECT id, label, adapter, status FROM smart_sources WHERE tenant_id = ? ORDER BY id').all(tenantId) as SourceRow[];

  app.get('/api/smartdevices/board', async (request) => {
    const tenantId = company(request);
    const now = ctx.now();
    const sources = sourcesOf(tenantId);
    const adapterOf = new Map(sources.map((s) => [s.id, s.adapter]));
    const record = (row: DeviceRow) => {
      const presets = row.presets && deviceKind(rowDevice(row)) === 'gate' ? (JSON.parse(row.presets) as Preset[]) : null;
      return {
        id: row.id,
        name: row.name,
        device_class: row.device_class,
        object_type: row.object_type,
        capabilities: JSON.parse(row.capabilities) as Capability[],
        state: reportedState(row, now),
        source_id: row.source_id,
        adapter: adapterOf.get(row.source_id) ?? null,
        ...(presets ? { actions: presets.map(({ key, label }) => (label ? { key, label } : { key })) } : {}),
      };
    };
    const devices = devicesOf(tenantId);
    const rooms = db.prepare('SELECT id, name, sort_order FROM smart_rooms WHERE tenant_id = ? ORDER BY id').all(tenantId) as {
      id: number;
      name: string;
      sort_order: number | null;
    }[];
    return {
      rooms: rooms.map((r) => ({
        id: r.id,
        name: r.name,
        ...(r.sort_order === null ? {} : { sort_order: r.sort_order }),
        devices: devices.filter((d) => d.room_id === r.id).map(record),
      })),
      unassigned: devices.filter((d) => d.room_id === null).map(record),
      sources: sources.map(({ id, label, status }) => ({ id, label, status })),
    };
  });

  app.get('/api/smartdevices/states', async (request) => {
    const tenantId = company(request);
    const now = ctx.now();
    return { states: Object.fromEntries(devicesOf(tenantId).map((row) => [String(row.id), { state: reportedState(row, now) }])) };
  });

  app.post<{ Params: { id: string } }>('/api/smartdevices/:id/action', async (request) => {
    const tenantId = company(request);
    const { id } = request.params;
    const row = /^\d{1,15}$/.test(id)
      ? (db.prepare(`SELECT ${COLUMNS} FROM smart_devices WHERE id = ? AND tenant_id = ?`).get(Number(id), tenantId) as DeviceRow | undefined)
      : undefined;
    if (!row) throw new HttpError(404, DEVICE_NOT_FOUND);
    const source = db.prepare('SELECT id, label, adapter, status FROM smart_sources WHERE id = ?').get(row.source_id) as SourceRow;
    if (source.status !== 'ok') throw new HttpError(409, sourceUnreachable(source.label), 'source_unreachable');
    const command = readCommand(request.body);
    const now = ctx.now();
    const store = (target: DeviceRow, next: { state: DeviceState; motion: Motion | null }) => {
      db.prepare('UPDATE smart_devices SET state = ?, motion = ? WHERE id = ?').run(JSON.stringify(next.state), next.motion ? JSON.stringify(next.motion) : null, target.id);
      return { ...target, state: JSON.stringify(next.state), motion: next.motion ? JSON.stringify(next.motion) : null };
    };
    const next = applyCommand(row, command, now);
    const updated = db.transaction(() => {
      const updated = store(row, next);
      if (deviceKind(rowDevice(row)) !== 'scene') return updated;
      // Each step as if sent on its own; a device that cannot be reached now is left as it is.
      for (const step of row.presets ? (JSON.parse(row.presets) as SceneStep[]) : []) {
        const target = reachable.get(step.device, tenantId) as DeviceRow | undefined;
        if (target) store(target, applyCommand(target, step.command, now));
      }
      return updated;
    })();
    request.log.info(`Smart Home: ${row.name} ← ${JSON.stringify(command)}`);
    return { ok: true, state: reportedState(updated, now) };
  });
}

interface DeviceSeed {
  name: string;
  room?: string;
  source: string;
  device_class: string;
  object_type?: string;
  capabilities?: Capability[];
  state: DeviceState;
  presets?: Preset[];
  /** A scene's steps, by device name. */
  steps?: { device: string; command: SmartCommand }[];
  shows_position?: boolean;
  motion?: Motion;
}

const cap = (type: string, uiComponent: string, setable = true): Capability => ({ type, uiComponent, setable });

/**
 * Demo GmbH's hub: every kind of device, rooms whose order needs the sort
 * order and a numeric, accent-blind comparison ("Büro 2" before "Büro 10"),
 * a room without devices, devices in no room, and one source that cannot be
 * reached.
 */
const DEMO_SOURCES = [
  { label: 'KNX Gebäude', adapter: 'knx', status: 'ok' },
  { label: 'Zigbee-Funk', adapter: 'zigbee', status: 'ok' },
  { label: 'Außenanlage', adapter: 'loxone', status: 'unreachable' },
];
const DEMO_ROOMS: { name: string; sort_order: number | null }[] = [
  { name: 'Büro 10', sort_order: 20 },
  { name: 'Empfang', sort_order: 10 },
  { name: 'Lager', sort_order: null },
  { name: 'Büro 2', sort_order: 20 },
  { name: 'Außenbereich', sort_order: 90 },
  { name: 'Keller', sort_order: 30 },
];
const DEMO_DEVICES: DeviceSeed[] = [
  { name: 'Deckenlicht', room: 'Empfang', source: 'KNX Gebäude', device_class: 'light', object_type: 'licht', capabilities: [cap('switch', 'toggle')], state: { switch: { on: true } } },
  { name: 'Eingangstür', room: 'Empfang', source: 'KNX Gebäude', device_class: 'lock', object_type: 'tuer', capabilities: [cap('lock', 'button')], state: {} },
  {
    name: 'Feierabend',
    room: 'Empfang',
    source: 'KNX Gebäude',
    device_class: 'scene',
    object_type: 'szene',
    state: {},
    steps: [
      { device: 'Deckenlicht', command: { action: 'off' } },
      { device: 'Pendelleuchte', command: { action: 'off' } },
      { device: 'Hallenlicht', command: { action: 'off' } },
      { device: 'Jalousie', command: { action: 'close' } },
      { device: 'Rollladen', command: { action: 'close' } },
      { device: 'Heizkörper', command: { capKey: 'climate', value: 17 } },
      { device: 'Wegbeleuchtung', command: { action: 'on' } },
    ],
  },
  {
    name: 'Pendelleuchte',
    room: 'Büro 2',
    source: 'Zigbee-Funk',
    device_class: 'light',
    object_type: 'dimmer',
    capabilities: [cap('dim', 'slider')],
    state: { switch: { on: true, brightness: 60 } },
  },
  {
    name: 'Jalousie',
    room: 'Büro 2',
    source: 'KNX Gebäude',
    device_class: 'cover:blind',
    object_type: 'blind',
    capabilities: [cap('cover', 'slider')],
    state: { cover: { state: 'open', position: 20 } },
    shows_position: true,
  },
  {
    name: 'Heizkörper',
    room: 'Büro 2',
    source: 'KNX Gebäude',
    device_class: 'climate',
    object_type: 'heizung',
    capabilities: [cap('climate', 'thermostat')],
    state: { climate: { mode: 'heat', current: 20.5, target: 21 } },
  },
  {
    name: 'Rollladen',
    room: 'Büro 10',
    source: 'KNX Gebäude',
    device_class: 'cover:shutter',
    object_type: 'rolladen',
    capabilities: [cap('cover', 'cover_buttons')],
    state: { cover: { state: 'closed', position: 0 } },
  },
  {
    name: 'Fenster',
    room: 'Büro 10',
    source: 'Zigbee-Funk',
    device_class: 'binary_sensor:window',
    object_type: 'fenster',
    capabilities: [cap('binary', 'badge', false)],
    state: { binary: { on: false } },
  },
  {
    name: 'Raumtemperatur',
    room: 'Büro 10',
    source: 'Zigbee-Funk',
    device_class: 'sensor:temperature',
    capabilities: [cap('sensor', 'value', false)],
    state: { sensor: { value: 21.4, unit: '°C' } },
    motion: { kind: 'wave', amplitude: 0.4, periodMs: 30 * 60_000 },
  },
  { name: 'Hallenlicht', room: 'Lager', source: 'KNX Gebäude', device_class: 'switch', object_type: 'licht', capabilities: [cap('switch', 'toggle')], state: { switch: { on: false } } },
  { name: 'Lüftung', room: 'Lager', source: 'KNX Gebäude', device_class: 'fan', object_type: 'lueftung', state: { climate: { mode: 'fan_only', current: 17.8 } } },
  {
    name: 'Einfahrtstor',
    room: 'Außenbereich',
    source: 'Außenanlage',
    device_class: 'cover:gate',
    object_type: 'tor',
    state: { cover: { state: 'closed', position: 0 } },
    presets: [
      { key: 'pedestrian', label: 'Personendurchgang', position: 25 },
      { key: 'truck', label: 'Lkw-Einfahrt', position: 100 },
    ],
  },
  { name: 'Wegbeleuchtung', room: 'Außenbereich', source: 'Außenanlage', device_class: 'light', capabilities: [cap('switch', 'toggle')], state: { switch: { on: false } } },
  {
    name: 'Garagentor',
    source: 'KNX Gebäude',
    device_class: 'cover:garage_door',
    object_type: 'garage',
    state: { cover: { state: 'closed', position: 0 } },
    presets: [
      { key: 'half', label: 'Halb offen', position: 50 },
      { key: 'vent', position: 10 },
    ],
  },
  { name: 'Bewegungsmelder Flur', source: 'Zigbee-Funk', device_class: 'binary_sensor:motion', capabilities: [cap('binary', 'badge', false)], state: { binary: { on: true } } },
  {
    name: 'Stromzähler',
    source: 'KNX Gebäude',
    device_class: 'sensor:energy',
    capabilities: [cap('sensor', 'value', false)],
    state: { sensor: { value: 1234.5, unit: 'kWh' } },
  },
];

/** Gives Demo GmbH its hub; other companies have none. */
export function seedSmartHome(db: Db, tenantId: number, slug: string): void {
  if (slug !== 'demo') return;
  const sourceIds = new Map<string, number>();
  for (const s of DEMO_SOURCES) {
    const { id } = db.prepare('INSERT INTO smart_sources (tenant_id, label, adapter, status) VALUES (?, ?, ?, ?) RETURNING id').get(tenantId, s.label, s.adapter, s.status) as {
      id: number;
    };
    sourceIds.set(s.label, id);
  }
  const roomIds = new Map<string, number>();
  for (const r of DEMO_ROOMS) {
    const { id } = db.prepare('INSERT INTO smart_rooms (tenant_id, name, sort_order) VALUES (?, ?, ?) RETURNING id').get(tenantId, r.name, r.sort_order) as { id: number };
    roomIds.set(r.name, id);
  }
  const add = db.prepare(
    `INSERT INTO smart_devices (tenant_id, source_id, room_id, name, device_class, object_type, capabilities, state, presets, shows_position, motion)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const deviceIds = new Map<string, number>();
  for (const d of DEMO_DEVICES) {
    const { lastInsertRowid } = add.run(
      tenantId,
      sourceIds.get(d.source)!,
      d.room ? roomIds.get(d.room)! : null,
      d.name,
      d.device_class,
      d.object_type ?? null,
      JSON.stringify(d.capabilities ?? []),
      JSON.stringify(d.state),
      d.presets ? JSON.stringify(d.presets) : null,
      d.shows_position ? 1 : 0,
      d.motion ? JSON.stringify(d.motion) : null,
    );
    deviceIds.set(d.name, Number(lastInsertRowid));
  }
  const setSteps = db.prepare('UPDATE smart_devices SET presets = ? WHERE id = ?');
  for (const d of DEMO_DEVICES) {
    if (d.steps) setSteps.run(JSON.stringify(d.steps.map((s): SceneStep => ({ device: deviceIds.get(s.device)!, command: s.command }))), deviceIds.get(d.name)!);
  }
}
