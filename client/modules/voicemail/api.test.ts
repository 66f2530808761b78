import { describe } from 'vitest';
import { requestTable, addressTable, testBlob } from '../../core/api/testing/request-table';
import { voicemailApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['vmMessageStreamUrl', voicemailApi.vmMessageStreamUrl('INBOX', 'msg 0001'), '/api/calls/voicemail-messages/INBOX/msg%200001/stream'],
    ['vmMessageStreamUrl, slash in data', voicemailApi.vmMessageStreamUrl('Old/../INBOX', '7'), '/api/calls/voicemail-messages/Old%2F..%2FINBOX/7/stream'],
    ['vmAudioUrl', voicemailApi.vmAudioUrl(12), '/api/voicemail/greeting/12/audio'],
  ]);
});

describe('requests', () => {
  requestTable([
    ['vmMessageMove encodes both parts', () => voicemailApi.vmMessageMove('INBOX', 'a/b'), 'POST', '/api/calls/voicemail-messages/INBOX/a%2Fb/move'],
    ['vmUpload activating', () => voicemailApi.vmUpload(testBlob(), { slot: 'busy', title: 'Besetzt', activate: true }), 'POST', '/api/voicemail/greetings/upload',
      { audio: { file: 'greeting.wav', size: 1 }, slot: 'busy', title: 'Besetzt', activate: 'true' }],
    ['vmUpload plain', () => voicemailApi.vmUpload(testBlob()), 'POST', '/api/voicemail/greetings/upload', { audio: { file: 'greeting.wav', size: 1 } }],
  ]);
});
