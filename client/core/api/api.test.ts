import { describe, expect, it } from 'vitest';
import { installFakeFetch } from '../testing/fake-fetch';
import { api } from './index';
import { callManagerApi } from './call-manager';
import { callRoutingApi } from './call-routing';
import { calendarTasksApi } from './calendar-tasks';
import { camerasApi } from './cameras';
import { chatApi } from './chat';
import { contactsApi } from './contacts';
import { dictationApi } from './dictation';
import { doorStationsApi } from './door-stations';
import { feedbackApi } from './feedback';
import { historyApi } from './history';
import { meetingsApi } from './meetings';
import { notificationsApi } from './notifications';
import { presenceApi } from './presence';
import { sessionApi } from './session';
import { smartDevicesApi } from './smart-devices';
import { voicemailApi } from './voicemail';

describe('api table', () => {
  it('no module file shadows another one\'s operation', () => {
    const parts = [sessionApi, presenceApi, callManagerApi, callRoutingApi, contactsApi, historyApi, camerasApi, doorStationsApi,
      chatApi, meetingsApi, voicemailApi, calendarTasksApi, notificationsApi, smartDevicesApi, feedbackApi, dictationApi];
    const names = parts.flatMap((p) => Object.keys(p));
    expect(names.length).toBe(new Set(names).size);
    expect(Object.keys(api).sort()).toEqual([...names].sort());
  });
});

describe('media addresses', () => {
  it.each([
    ['vmMessageStreamUrl', api.vmMessageStreamUrl('INBOX', 'msg 0001'), '/api/calls/voicemail-messages/INBOX/msg%200001/stream'],
    ['vmMessageStreamUrl, slash in data', api.vmMessageStreamUrl('Old/../INBOX', '7'), '/api/calls/voicemail-messages/Old%2F..%2FINBOX/7/stream'],
    ['vmAudioUrl', api.vmAudioUrl(12), '/api/voicemail/greeting/12/audio'],
    ['recordingUrl', api.recordingUrl(345), '/api/interactions/345/recording'],
    ['doorShotUrl', api.doorShotUrl(345, 2), '/api/interactions/345/doorshot/2'],
    ['chatFileUrl', api.chatFileUrl('uploads/2026/Bild 1&2.jpg'), '/api/chat/file?path=uploads%2F2026%2FBild%201%262.jpg'],
    ['meetingStimmprobe', api.meetingStimmprobe('m/1', 3), '/api/meetings/m%2F1/stimmprobe/3'],
    ['cameraSnapshotUrl, default t', api.cameraSnapshotUrl('tok-1'), '/api/cameras/tok-1/snapshot?_t=0'],
    ['cameraStreamUrl', api.cameraStreamUrl('tok-1', 1765432100000), '/api/cameras/tok-1/stream?_t=1765432100000'],
  ])('%s', (_name, url, want) => {
    expect(url).toBe(want);
  });
});

type Call = () => Promise<unknown>;
const blob = () => new Blob(['x'], { type: 'audio/wav' });

describe('requests', () => {
  it.each<[string, Call, string, string, unknown?, Record<string, string>?]>([
    ['fwdGet defaults to "always"', () => api.fwdGet(), 'GET', '/api/calls/forward?type=always'],
    ['fwdClear with a type', () => api.fwdClear('noanswer'), 'DELETE', '/api/calls/forward?type=noanswer'],
    ['fwdSet', () => api.fwdSet('0301234', 'busy'), 'POST', '/api/calls/forward', { target: '0301234', type: 'busy' }],
    ['bobSet on', () => api.bobSet(true), 'POST', '/api/calls/bob', { enabled: true }],
    ['bobSet off', () => api.bobSet(false), 'DELETE', '/api/calls/bob'],
    ['blocklistFor encodes the number', () => api.blocklistFor('+49 30 1234'), 'GET', '/api/calls/blocklist?number=%2B49%2030%201234'],
    ['blocklistAdd without label', () => api.blocklistAdd('+4930'), 'POST', '/api/calls/blocklist', { number: '+4930' }],
    ['interactions with a bare number', () => api.interactions(20), 'GET', '/api/interactions?limit=20'],
    ['interactions: scope "all" is not sent', () => api.interactions({ q: 'Mai er', scope: 'all', before_ts: '2026-01-01 10:00:00', before_id: 9 }), 'GET',
      '/api/interactions?limit=50&before_ts=2026-01-01%2010%3A00%3A00&before_id=9&q=Mai%20er'],
    ['interactions with scope and contact', () => api.interactions({ scope: 'mine', contact_id: 4 }), 'GET', '/api/interactions?limit=50&scope=mine&contact_id=4'],
    ['contactSearch default limit', () => api.contactSearch('a&b'), 'GET', '/api/contacts?q=a%26b&limit=8'],
    ['contactAkte flags', () => api.contactAkte(5, { refresh: true, mitWert: true }), 'GET', '/api/contacts/5/akte?refresh=1&mit_wert=1'],
    ['contactAkte without flags', () => api.contactAkte(5), 'GET', '/api/contacts/5/akte'],
    ['callContext default history', () => api.callContext('+4930'), 'GET', '/api/resolve/by-phone?phone=%2B4930&history_limit=10'],
    ['patchContact with a revision', () => api.patchContact(5, { notes: 'x' }, 3), 'PATCH', '/api/contacts/5', { notes: 'x' }, { 'if-match': '3' }],
    ['meetings default limit', () => api.meetings(), 'GET', '/api/meetings?limit=50'],
    ['meetingCreate confirms consent', () => api.meetingCreate('Jour fixe', '2026-05-04T08:00:00Z', [{ name: 'Ben' }]), 'POST', '/api/meetings',
      { titel: 'Jour fixe', started_at: '2026-05-04T08:00:00Z', einwilligung_bestaetigt: true, teilnehmer: [{ name: 'Ben' }] }],
    ['meetingToPostkorb one task', () => api.meetingToPostkorb(7, 0), 'POST', '/api/meetings/7/to-postkorb', { index: 0 }],
    ['meetingToCalendar all', () => api.meetingToCalendar(7), 'POST', '/api/meetings/7/to-calendar', {}],
    ['meetingSummarize', () => api.meetingSummarize(7), 'POST', '/api/meetings/7/summarize', {}],
    ['vmMessageMove encodes both parts', () => api.vmMessageMove('INBOX', 'a/b'), 'POST', '/api/calls/voicemail-messages/INBOX/a%2Fb/move'],
    ['tasks: open by default, list when chosen', () => api.tasks('team list'), 'GET', '/api/tasks?filter=open&list=team%20list'],
    ['tasks without list', () => api.tasks(null, 'done'), 'GET', '/api/tasks?filter=done'],
    ['taskComplete encodes list and uid', () => api.taskComplete('privat', 'uid/1@x'), 'POST', '/api/tasks/privat/uid%2F1%40x/complete', {}],
    ['taskDelete', () => api.taskDelete('privat', 'u1'), 'DELETE', '/api/tasks/privat/u1'],
    ['createCalendarEvent leaves out empty fields', () => api.createCalendarEvent({ title: 'T', start: 's', end: 'e', location: '', url: ' ' }), 'POST',
      '/api/calendar/events', { title: 'T', start: 's', end: 'e' }],
    ['calendarEvents', () => api.calendarEvents('2026-01-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z'), 'GET',
      '/api/calendar/events?from=2026-01-01T00%3A00%3A00.000Z&to=2026-02-01T00%3A00%3A00.000Z'],
    ['notificationsRead sends ids as strings', () => api.notificationsRead([1, '2']), 'POST', '/api/my/notifications/read', { ids: ['1', '2'] }],
    ['notifyDeviceSet', () => api.notifyDeviceSet(3, ['chat']), 'POST', '/api/my/notify-devices', { id: '3', off: ['chat'] }],
    ['smartAction without command', () => api.smartAction('lamp 1'), 'POST', '/api/smartdevices/lamp%201/action', {}],
    ['chatRpc default params', () => api.chatRpc('whoami'), 'POST', '/api/chat/rpc', { action: 'whoami', params: {} }],
    ['setMyPresence', () => api.setMyPresence('away'), 'POST', '/api/me/presence', { state: 'away' }],
    ['uploadRecording', () => api.uploadRecording('u-1', blob()), 'POST', '/api/recordings', { interaction_uuid: 'u-1', audio: { file: 'u-1.wav', size: 1 } }],
    ['vmUpload activating', () => api.vmUpload(blob(), { slot: 'busy', title: 'Besetzt', activate: true }), 'POST', '/api/voicemail/greetings/upload',
      { audio: { file: 'greeting.wav', size: 1 }, slot: 'busy', title: 'Besetzt', activate: 'true' }],
    ['vmUpload plain', () => api.vmUpload(blob()), 'POST', '/api/voicemail/greetings/upload', { audio: { file: 'greeting.wav', size: 1 } }],
    ['chatUpload names an unnamed file "datei"', () => api.chatUpload(blob(), 12), 'POST', '/api/chat/upload', { conversation_id: '12', datei: { file: 'datei', size: 1 } }],
    ['meetingAudio default name', () => api.meetingAudio(7, blob()), 'POST', '/api/meetings/7/audio', { audio: { file: 'besprechung.webm', size: 1 } }],
    ['transcribeDictation without language', () => api.transcribeDictation(blob()), 'POST', '/api/dictate/transcribe', { audio: { file: 'diktat.webm', size: 1 }, lang: '' }],
  ])('%s', async (_name, call, method, url, body, headers) => {
    const f = installFakeFetch({}, { body: {} });
    await call();
    const req = f.seen[0]!;
    expect([req.method, req.url, req.body, req.credentials]).toEqual([method, url, body, 'include']);
    if (headers) expect(req.headers).toMatchObject(headers);
    // Multipart bodies need the browser's boundary: no content type of ours.
    expect(req.headers['content-type']).toBe(req.body !== undefined && !req.form ? 'application/json' : undefined);
  });
});
