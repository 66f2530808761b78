import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  BAD_BRIGHTNESS,
  BAD_MODE,
  BAD_POSITION,
  BAD_TARGET,
  DEVICE_NOT_FOUND,
  deviceKind,
  MODULE_OFF,
  NO_COMMAND,
  notTaken,
  ONE_COMMAND,
  sourceUnreachable,
  UNKNOWN_PRESET,
} from '../src/smart-home.ts';
import { Browser, signInDemoUsers, startService, type Running } from './helpers.ts';

let svc: Running;
let anna: Browser, ben: Browser, clara: Browser;
before(async () => {
  svc = await startService();
  ({ anna, ben, clara } = await signInDemoUsers(svc.base));
});
after(() => svc.close());

interface Device {
  id: number;
  name: string;
  device_class: string;
  object_type: string | null;
  capabilities: { type: string; uiComponent: string; setable: boolean }[];
  state: any;
  source_id: number;
  adapter: string;
  actions?: { key: string; label?: string }[];
}
interface Board {
  rooms: { id: number; name: string; sort_order?: number; devices: Device[] }[];
  unassigned: Device[];
  sources: { id: number; label: string; status: string }[];
}

const board = async (b: Browser = anna) => {
  const res = await b.get('/api/smartdevices/board');
  assert.equal(res.status, 200, res.text);
  return res.body as Board;
};
const allDevices = (bd: Board) => [...bd.rooms.flatMap((r) => r.devices), ...bd.unassigned];
const device = async (name: string) => {
  const d = allDevices(await board()).find((x) => x.name === name);
  assert.ok(d, name);
  return d;
};
const act = (id: number, command: unknown, b: Browser = anna) => b.post(`/api/smartdevices/${id}/action`, command);
const stateOf = async (id: number) => {
  const res = await anna.get('/api/smartdevices/states');
  assert.equal(res.status, 200, res.text);
  return res.body.states[String(id)].state;
};

describe('board', () => {
  test('Demo GmbH has rooms with devices of every kind, devices in no room and one source that is down', async () => {
    const bd = await board();
    assert.deepEqual(
      bd.rooms.map((r) => [r.name, r.sort_order ?? null, r.devices.length]),
      [
        ['Büro 10', 20, 3],
        ['Empfang', 10, 3],
        ['Lager', null, 2],
        ['Büro 2', 20, 3],
        ['Außenbereich', 90, 2],
        ['Keller', 30, 0],
      ],
    );
    assert.deepEqual(
      bd.unassigned.map((d) => d.name),
      ['Bewegungsmelder Flur', 'Garagentor', 'Stromzähler'],
    );
    assert.deepEqual(
      bd.sources.map((s) => [s.label, s.status]),
      [
        ['KNX Gebäude', 'ok'],
        ['Zigbee-Funk', 'ok'],
        ['Außenanlage', 'unreachable'],
      ],
    );
    const devices = allDevices(bd);
    assert.deepEqual(new Set(devices.map((d) => deviceKind(d))), new Set(['switch', 'dimmer', 'cover', 'gate', 'door', 'scene', 'climate', 'sensor']));
    const garage = devices.find((d) => d.name === 'Garagentor')!;
    assert.equal(deviceKind(garage), 'gate');
    assert.deepEqual(garage.actions, [{ key: 'half', label: 'Halb offen' }, { key: 'vent' }]);
    assert.deepEqual(garage.state, { cover: { state: 'closed' } }, 'a gate does not report its position');
    const blind = devices.find((d) => d.name === 'Jalousie')!;
    assert.deepEqual([blind.adapter, blind.state], ['knx', { cover: { state: 'open', position: 20 } }]);
    assert.equal(blind.actions, undefined);
    for (const d of devices) assert.ok(bd.sources.some((s) => s.id === d.source_id), d.name);
    // The polled states are those of the board.
    const states = (await anna.get('/api/smartdevices/states')).body.states;
    assert.deepEqual(Object.keys(states).sort(), devices.map((d) => String(d.id)).sort());
    assert.deepEqual(states[String(blind.id)], { state: blind.state });
  });

  test('a company without the module gets 403; with it, its own empty hub and none of another company\'s devices', async () => {
    for (const path of ['/api/smartdevices/board', '/api/smartdevices/states']) {
      const res = await clara.get(path);
      assert.deepEqual([res.status, res.body.code, res.body.error], [403, 'module_not_enabled', MODULE_OFF], path);
    }
    const lamp = await device('Hallenlicht');
    assert.equal((await act(lamp.id, { action: 'on' }, clara)).status, 403);
    const nord = svc.db.prepare("SELECT id FROM tenants WHERE slug = 'nord'").get() as { id: number };
    svc.db.prepare("INSERT INTO tenant_modules (tenant_id, module) VALUES (?, 'smartdevices')").run(nord.id);
    try {
      assert.deepEqual(await board(clara), { rooms: [], unassigned: [], sources: [] });
      assert.deepEqual((await clara.get('/api/smartdevices/states')).body, { states: {} });
      const res = await act(lamp.id, { action: 'on' }, clara);
      assert.deepEqual([res.status, res.body.error], [404, DEVICE_NOT_FOUND]);
      assert.deepEqual(await stateOf(lamp.id), { switch: { on: false } }, 'untouched');
    } finally {
      svc.db.prepare("DELETE FROM tenant_modules WHERE tenant_id = ? AND module = 'smartdevices'").run(nord.id);
    }
  });
});

describe('motion over time', () => {
  test('a blind runs 5 % a second to its target, reports its way there and stops where told', async () => {
    const blind = await device('Jalousie');
    const res = await act(blind.id, { capKey: 'cover', value: 50 });
    assert.deepEqual([res.status, res.body.state], [200, { cover: { state: 'opening', position: 20 } }]);
    svc.advance(2000);
    assert.deepEqual(await stateOf(blind.id), { cover: { state: 'opening', position: 30 } });
    svc.advance(4000);
    assert.deepEqual(await stateOf(blind.id), { cover: { state: 'open', position: 50 } });
    // A colleague sees the same blind.
    assert.deepEqual(allDevices(await board(ben)).find((d) => d.id === blind.id)!.state, { cover: { state: 'open', position: 50 } });

    await act(blind.id, { action: 'close' });
    svc.advance(3000);
    assert.deepEqual(await stateOf(blind.id), { cover: { state: 'closing', position: 35 } });
    await act(blind.id, { action: 'stop' });
    svc.advance(5000);
    assert.deepEqual(await stateOf(blind.id), { cover: { state: 'stopped', position: 35 } });
    await act(blind.id, { action: 'close' });
    svc.advance(60_000);
    assert.deepEqual(await stateOf(blind.id), { cover: { state: 'closed', position: 0 } });
  });

  test('a gate takes 8 s to open; a preset sends it to its own position', async () => {
    const gate = await device('Garagentor');
    await act(gate.id, { action: 'open' });
    svc.advance(4000);
    assert.deepEqual(await stateOf(gate.id), { cover: { state: 'opening' } });
    svc.advance(4100);
    assert.deepEqual(await stateOf(gate.id), { cover: { state: 'open' } });
    await act(gate.id, { preset_key: 'half' });
    svc.advance(1000);
    assert.deepEqual(await stateOf(gate.id), { cover: { state: 'closing' } });
    svc.advance(4000);
    assert.deepEqual(await stateOf(gate.id), { cover: { state: 'open' } });
  });

  test('a heated room warms towards a raised set point; switching heat off holds the temperature', async () => {
    const heater = await device('Heizkörper');
    assert.deepEqual(heater.state, { climate: { mode: 'heat', current: 20.5, target: 21 } });
    assert.equal((await act(heater.id, { capKey: 'climate', value: 22.5 })).status, 200);
    svc.advance(2 * 60_000);
    assert.deepEqual(await stateOf(heater.id), { climate: { mode: 'heat', current: 21.5, target: 22.5 } });
    await act(heater.id, { capKey: 'climate_mode', value: 'off' });
    svc.advance(10 * 60_000);
    assert.deepEqual(await stateOf(heater.id), { climate: { mode: 'off', current: 21.5, target: 22.5 } });
  });

  test('switches and dimmers keep what they were told; a dimmer comes back on at its last brightness', async () => {
    const lamp = await device('Deckenlicht');
    await act(lamp.id, { action: 'off' });
    assert.deepEqual(await stateOf(lamp.id), { switch: { on: false } });
    const dimmer = await device('Pendelleuchte');
    await act(dimmer.id, { capKey: 'light', value: 35 });
    assert.deepEqual(await stateOf(dimmer.id), { switch: { on: true, brightness: 35 } });
    await act(dimmer.id, { action: 'off' });
    await act(dimmer.id, { action: 'on' });
    assert.deepEqual(await stateOf(dimmer.id), { switch: { on: true, brightness: 35 } });
    await act(dimmer.id, { capKey: 'light', value: 0 });
    assert.deepEqual(await stateOf(dimmer.id), { switch: { on: false, brightness: 0 } });
  });
});

describe('scenes', () => {
  test('a scene runs its steps on the devices it can reach and leaves the others', async () => {
    const [lamp, hall, blind, heater, path, scene] = await Promise.all(['Deckenlicht', 'Hallenlicht', 'Jalousie', 'Heizkörper', 'Wegbeleuchtung', 'Feierabend'].map(device));
    for (const d of [lamp!, hall!]) await act(d.id, { action: 'on' });
    await act(blind!.id, { capKey: 'cover', value: 100 });
    svc.advance(60_000);
    const res = await act(scene!.id, { action: 'on' });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(await stateOf(lamp!.id), { switch: { on: false } });
    assert.deepEqual(await stateOf(hall!.id), { switch: { on: false } });
    assert.deepEqual(await stateOf(blind!.id), { cover: { state: 'closing', position: 100 } });
    assert.equal((await stateOf(heater!.id)).climate.target, 17);
    assert.deepEqual(await stateOf(path!.id), { switch: { on: false } }, 'its source is down');
    assert.equal(scene!.actions, undefined, 'the steps are the hub\'s own');
    svc.advance(60_000);
    assert.deepEqual(await stateOf(blind!.id), { cover: { state: 'closed', position: 0 } });
  });
});

describe('commands', () => {
  test('each kind takes its own commands only, with values in range', async () => {
    const byName = new Map(allDevices(await board()).map((d) => [d.name, d]));
    const cases: [string, unknown, number, string | null][] = [
      ['Deckenlicht', { action: 'on' }, 200, null],
      ['Deckenlicht', { action: 'open' }, 400, notTaken('Deckenlicht')],
      ['Deckenlicht', { capKey: 'light', value: 50 }, 400, notTaken('Deckenlicht')],
      ['Pendelleuchte', { capKey: 'light', value: 101 }, 400, BAD_BRIGHTNESS],
      ['Pendelleuchte', { capKey: 'light', value: '50' }, 400, BAD_BRIGHTNESS],
      ['Pendelleuchte', { action: 'stop' }, 400, notTaken('Pendelleuchte')],
      ['Jalousie', { capKey: 'cover', value: -1 }, 400, BAD_POSITION],
      ['Jalousie', { action: 'on' }, 400, notTaken('Jalousie')],
      ['Jalousie', { preset_key: 'half' }, 400, notTaken('Jalousie')],
      ['Garagentor', { preset_key: 'nope' }, 400, UNKNOWN_PRESET],
      ['Garagentor', { capKey: 'cover', value: 30 }, 400, notTaken('Garagentor')],
      ['Heizkörper', { capKey: 'climate', value: 28.5 }, 400, BAD_TARGET],
      ['Heizkörper', { capKey: 'climate', value: 9.5 }, 400, BAD_TARGET],
      ['Heizkörper', { capKey: 'climate_mode', value: 'turbo' }, 400, BAD_MODE],
      ['Heizkörper', { action: 'on' }, 400, notTaken('Heizkörper')],
      ['Eingangstür', { action: 'open' }, 200, null],
      ['Eingangstür', { action: 'close' }, 400, notTaken('Eingangstür')],
      ['Feierabend', { action: 'on' }, 200, null],
      ['Feierabend', { action: 'off' }, 400, notTaken('Feierabend')],
      ['Fenster', { action: 'on' }, 400, notTaken('Fenster')],
      ['Stromzähler', { capKey: 'light', value: 1 }, 400, notTaken('Stromzähler')],
      ['Hallenlicht', {}, 400, NO_COMMAND],
      ['Hallenlicht', { action: 'on', preset_key: 'x' }, 400, ONE_COMMAND],
      ['Hallenlicht', { capKey: 'light' }, 400, ONE_COMMAND],
      ['Hallenlicht', { action: 1 }, 400, ONE_COMMAND],
      ['Einfahrtstor', { action: 'open' }, 409, sourceUnreachable('Außenanlage')],
      ['Wegbeleuchtung', { action: 'on' }, 409, sourceUnreachable('Außenanlage')],
    ];
    for (const [name, command, status, error] of cases) {
      const d = byName.get(name)!;
      const before = await stateOf(d.id);
      const res = await act(d.id, command);
      const label = `${name} ${JSON.stringify(command)}`;
      assert.equal(res.status, status, `${label}: ${res.text}`);
      if (error) {
        assert.equal(res.body.error, error, label);
        assert.deepEqual(await stateOf(d.id), before, `${label} changes nothing`);
      }
    }
    for (const id of ['999999', 'abc', '1.5']) assert.deepEqual([(await act(id as unknown as number, { action: 'on' })).status], [404], id);
  });
});
