import { describe } from 'vitest';
import { requestTable, addressTable, testBlob } from '../../core/api/testing/request-table';
import { historyApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['recordingUrl', historyApi.recordingUrl(345), '/api/interactions/345/recording'],
    ['doorShotUrl', historyApi.doorShotUrl(345, 2), '/api/interactions/345/doorshot/2'],
  ]);
});

describe('requests', () => {
  requestTable([
    ['interactions with a bare number', () => historyApi.interactions(20), 'GET', '/api/interactions?limit=20'],
    ['interactions: scope "all" is not sent', () => historyApi.interactions({ q: 'Mai er', scope: 'all', before_ts: '2026-01-01 10:00:00', before_id: 9 }), 'GET',
      '/api/interactions?limit=50&before_ts=2026-01-01%2010%3A00%3A00&before_id=9&q=Mai%20er'],
    ['interactions with scope and contact', () => historyApi.interactions({ scope: 'mine', contact_id: 4 }), 'GET', '/api/interactions?limit=50&scope=mine&contact_id=4'],
    ['uploadRecording', () => historyApi.uploadRecording('u-1', testBlob()), 'POST', '/api/recordings', { interaction_uuid: 'u-1', audio: { file: 'u-1.wav', size: 1 } }],
  ]);
});
