import { describe, expect, it } from 'vitest';
import type { SmartBoard, SmartCommand, SmartDeviceRecord, SmartDeviceState } from './api';
import { climateStep, deviceKind, expectedState, formatNumber, hasPositionSlider, shownRooms, stateText, type DeviceKind } from './devices';

const dev = (over: Partial<SmartDeviceRecord>): SmartDeviceRecord => ({ id: 1, name: 'x', device_class: 'light', ...over });

describe('deviceKind', () => {
  const cases: [string, Partial<SmartDeviceRecord>, DeviceKind][] = [
    ['garage door is a gate, not a cover', { device_class: 'cover:garage_door' }, 'gate'],
    ['gate class', { device_class: 'Cover:Gate' }, 'gate'],
    ['object type tor beats a lock class', { device_class: 'lock', object_type: 'Tor' }, 'gate'],
    ['lock', { device_class: 'lock' }, 'door'],
    ['tuer', { device_class: 'switch', object_type: 'tuer' }, 'door'],
    ['scene', { device_class: 'scene' }, 'scene'],
    ['szene beats a climate capability', { object_type: 'szene', capabilities: [{ type: 'climate' }] }, 'scene'],
    ['climate class', { device_class: 'climate' }, 'climate'],
    ['climate capability on a cover class', { device_class: 'cover:blind', capabilities: [{ type: 'climate' }] }, 'climate'],
    ['lueftung', { device_class: 'fan', object_type: 'lueftung' }, 'climate'],
    ['heizung', { object_type: 'heizung' }, 'climate'],
    ['cover class', { device_class: 'cover:shutter' }, 'cover'],
    ['cover capability', { capabilities: [{ type: 'cover', uiComponent: 'slider' }] }, 'cover'],
    ['rolladen', { object_type: 'rolladen' }, 'cover'],
    ['blind', { object_type: 'blind' }, 'cover'],
    ['sensor class', { device_class: 'sensor:temperature' }, 'sensor'],
    ['binary sensor class', { device_class: 'binary_sensor:window' }, 'sensor'],
    ['binary capability with a slider', { capabilities: [{ type: 'binary', uiComponent: 'slider' }] }, 'sensor'],
    ['slider component', { capabilities: [{ type: 'light', uiComponent: 'brightness-slider' }] }, 'dimmer'],
    ['dimmer component', { capabilities: [{ type: 'light', uiComponent: 'Dimmer' }] }, 'dimmer'],
    ['dim capability', { capabilities: [{ type: 'dim' }] }, 'dimmer'],
    ['brightness in the state', { state: { switch: { on: false, brightness: 0 } } }, 'dimmer'],
    ['dimmer object type', { object_type: 'dimmer' }, 'dimmer'],
    ['plain light', { capabilities: [{ type: 'switch', uiComponent: 'toggle' }], state: { switch: { on: true } } }, 'switch'],
    ['nothing known', { device_class: null, object_type: null, capabilities: null }, 'switch'],
  ];
  it.each(cases)('%s', (_name, over, kind) => expect(deviceKind(dev(over))).toBe(kind));
});

describe('shownRooms', () => {
  it('orders by sort order (100 when missing), then German names numerically and without accents; no-room devices last; empty rooms hidden', () => {
    const d = [dev({ id: 1 })];
    const board: SmartBoard = {
      rooms: [
        { id: 1, name: 'Büro 10', sort_order: 20, devices: d },
        { id: 2, name: 'Lager', devices: d },
        { id: 3, name: 'büro 2', sort_order: 20, devices: d },
        { id: 4, name: 'Empfang', sort_order: 10, devices: d },
        { id: 5, name: 'Keller', sort_order: 1, devices: [] },
        { id: 6, name: 'Zentrale', sort_order: 100, devices: d },
        { id: 7, name: 'Atelier', sort_order: 100, devices: d },
        { id: 8, name: 'Ärzte', sort_order: 100, devices: d },
        { id: 10, name: 'Anbau', sort_order: 100, devices: d },
      ],
      unassigned: [dev({ id: 9 })],
    };
    expect(shownRooms(board).map((r) => r.name)).toEqual(['Empfang', 'büro 2', 'Büro 10', 'Anbau', 'Ärzte', 'Atelier', 'Lager', 'Zentrale', 'Ohne Raum']);
    expect(shownRooms({ rooms: [{ id: 1, name: 'A', devices: [] }], unassigned: [] })).toEqual([]);
  });
});

describe('stateText', () => {
  const DOWN = { id: 's', label: 'Außenanlage', status: 'down' };
  const cases: [string, Partial<SmartDeviceRecord>, string][] = [
    ['switch on', { state: { switch: { on: true } } }, 'An'],
    ['switch without state', { state: null }, 'Aus'],
    ['dimmer with brightness', { object_type: 'dimmer', state: { switch: { on: true, brightness: 59.6 } } }, 'An · 60 %'],
    ['dimmer on without brightness', { object_type: 'dimmer', state: { switch: { on: true } } }, 'An'],
    ['dimmer off', { object_type: 'dimmer', state: { switch: { on: false, brightness: 40 } } }, 'Aus'],
    ['cover opening', { device_class: 'cover', state: { cover: { state: 'opening', position: 30 } } }, 'Fährt auf …'],
    ['cover closing', { device_class: 'cover', state: { cover: { state: 'closing' } } }, 'Fährt ab …'],
    ['cover at 100', { device_class: 'cover', state: { cover: { state: 'open', position: 100 } } }, 'Offen · 100 %'],
    ['cover beyond 0', { device_class: 'cover', state: { cover: { state: 'closed', position: -2 } } }, 'Geschlossen · 0 %'],
    ['cover part way', { device_class: 'cover', state: { cover: { state: 'stopped', position: 49.5 } } }, 'Teilweise · 50 %'],
    ['cover without position', { device_class: 'cover', state: { cover: { state: 'stopped' } } }, 'Gestoppt'],
    ['cover with an unknown state', { device_class: 'cover', state: { cover: { state: 'jammed' } } }, '—'],
    ['cover without state', { device_class: 'cover', state: {} }, '—'],
    ['gate without state', { device_class: 'cover:gate', state: {} }, 'Geschlossen'],
    ['gate open, position not shown', { device_class: 'cover:gate', state: { cover: { state: 'open', position: 40 } } }, 'Offen'],
    ['gate opening', { device_class: 'cover:gate', state: { cover: { state: 'opening' } } }, 'Fährt auf …'],
    ['climate heating', { device_class: 'climate', state: { climate: { mode: 'heat', target: 21, current: 20.46 } } }, 'Heizt · Soll 21,0 °C · Ist 20,5 °C'],
    ['climate cooling without current', { device_class: 'climate', state: { climate: { mode: 'cool', target: 19.5 } } }, 'Kühlt · Soll 19,5 °C'],
    ['climate off', { device_class: 'climate', state: { climate: { mode: 'off', current: 18 } } }, 'Aus · Ist 18,0 °C'],
    ['climate other mode', { device_class: 'climate', state: { climate: { mode: 'fan_only' } } }, 'fan_only'],
    ['climate without mode, target not a number', { device_class: 'climate', state: { climate: { target: 'x' as unknown as number } } }, '— · Soll – °C'],
    ['door', { device_class: 'lock' }, 'Impuls — öffnet kurz'],
    ['scene', { device_class: 'scene' }, 'Antippen startet die Szene'],
    ['window contact open', { device_class: 'binary_sensor:window', state: { binary: { on: true } } }, 'Offen'],
    ['fenster contact closed', { device_class: 'binary_sensor:fenster', state: { binary: { on: false } } }, 'Geschlossen'],
    ['motion detected', { device_class: 'binary_sensor:motion', state: { binary: { on: true } } }, 'Erkannt'],
    ['motion quiet', { device_class: 'binary_sensor:motion', state: { binary: { on: false } } }, 'Ruhe'],
    ['value with unit', { device_class: 'sensor:energy', state: { sensor: { value: 1234.56, unit: 'kWh' } } }, '1.234,6 kWh'],
    ['text value', { device_class: 'sensor:air', state: { sensor: { value: 'gut' } } }, 'gut'],
    ['sensor without value: the source', { device_class: 'sensor', source_id: 's', adapter: 'loxone', state: {} }, 'Außenanlage'],
    ['sensor without value or source: the adapter', { device_class: 'sensor', adapter: 'loxone', state: {} }, 'loxone'],
    ['sensor without anything', { device_class: 'sensor', state: {} }, 'Sensor'],
  ];
  it.each(cases)('%s', (_name, over, text) => {
    const d = dev(over);
    expect(stateText(d, deviceKind(d), d.source_id === 's' ? DOWN : null)).toBe(text);
  });
});

it('formatNumber: German with one decimal, "–" for what is not a number', () => {
  expect([21, 20.46, 1234.5, null, undefined, NaN, '21'].map(formatNumber)).toEqual(['21,0', '20,5', '1.234,5', '–', '–', '–', '–']);
});

describe('climateStep', () => {
  const cases: [string, SmartDeviceState, number, number][] = [
    ['+ at 28.0 stays 28.0', { climate: { target: 28 } }, 0.5, 28],
    ['– without target starts from 20', {}, -0.5, 19.5],
    ['+ without target', { climate: { mode: 'heat' } }, 0.5, 20.5],
    ['– at 10.0 stays 10.0', { climate: { target: 10 } }, -0.5, 10],
    ['off-grid targets round to one decimal', { climate: { target: 21.33 } }, 0.5, 21.8],
    ['out of range comes back in', { climate: { target: 30 } }, -0.5, 28],
  ];
  it.each(cases)('%s', (_name, state, delta, sent) => expect(climateStep(state, delta)).toBe(sent));
});

describe('hasPositionSlider', () => {
  const cases: [string, Partial<SmartDeviceRecord>, boolean][] = [
    ['reported position', { state: { cover: { state: 'open', position: 0 } } }, true],
    ['settable slider capability', { capabilities: [{ type: 'cover', uiComponent: 'slider', setable: true }] }, true],
    ['buttons only', { capabilities: [{ type: 'cover', uiComponent: 'cover_buttons', setable: true }] }, false],
    ['not settable', { capabilities: [{ type: 'cover', uiComponent: 'slider', setable: false }] }, false],
  ];
  it.each(cases)('%s', (_name, over, has) => expect(hasPositionSlider(dev({ device_class: 'cover', ...over }))).toBe(has));
});

describe('expectedState', () => {
  const cases: [string, SmartDeviceState, SmartCommand, SmartDeviceState][] = [
    ['on', { switch: { on: false, brightness: 30 } }, { action: 'on' }, { switch: { on: true, brightness: 30 } }],
    ['off', { switch: { on: true } }, { action: 'off' }, { switch: { on: false } }],
    ['open', { cover: { state: 'closed', position: 0 } }, { action: 'open' }, { cover: { state: 'opening', position: 0 } }],
    ['close', { cover: { state: 'open' } }, { action: 'close' }, { cover: { state: 'closing' } }],
    ['stop', {}, { action: 'stop' }, { cover: { state: 'stopped' } }],
    ['position lower', { cover: { state: 'open', position: 80 } }, { capKey: 'cover', value: 50 }, { cover: { state: 'closing', position: 50 } }],
    ['position higher', { cover: { state: 'open', position: 20 } }, { capKey: 'cover', value: 50 }, { cover: { state: 'opening', position: 50 } }],
    ['position without one before', { cover: { state: 'closed' } }, { capKey: 'cover', value: 0 }, { cover: { state: 'opening', position: 0 } }],
    ['light', { switch: { on: true, brightness: 60 } }, { capKey: 'light', value: 0 }, { switch: { on: false, brightness: 0 } }],
    ['climate', { climate: { mode: 'heat', target: 21 } }, { capKey: 'climate', value: 21.5 }, { climate: { mode: 'heat', target: 21.5 } }],
    ['climate_mode', { climate: { mode: 'heat', target: 21 } }, { capKey: 'climate_mode', value: 'off' }, { climate: { mode: 'off', target: 21 } }],
    ['preset leaves the state', { cover: { state: 'closed' } }, { preset_key: 'half' }, { cover: { state: 'closed' } }],
  ];
  it.each(cases)('%s', (_name, before, command, after) => {
    const copy = structuredClone(before);
    expect(expectedState(before, command)).toEqual(after);
    expect(before).toEqual(copy);
  });
});
