#!/usr/bin/env python3
"""Checks that the stand-in logging service answers as told and decodes what it keeps."""

import http.client
import unittest

from logging_service import LoggingService, Security, describe, wait_response


def varint(value):
    encoded = bytearray()
    while value > 0x7F:
        encoded.append(value & 0x7F | 0x80)
        value >>= 7
    return bytes(encoded + bytes([value]))


def field(number, payload):
    """A length-delimited field."""
    return varint(number << 3 | 2) + varint(len(payload)) + payload


class LoggingServiceTest(unittest.TestCase):
    def post(self, service, body=b""):
        connection = http.client.HTTPConnection("localhost", service.port, timeout=30)
        connection.request("POST", "/log?hasfast=true", body)
        response = connection.getresponse()
        answer = response.status, response.read()
        connection.close()
        return answer

    def test_answers_with_the_status_and_wait_that_it_was_told(self):
        with LoggingService(Security.PLAIN) as service:
            self.assertEqual(self.post(service), (200, wait_response(-1)))
            service.answer_with(status=503, wait_millis=5000)
            self.assertEqual(self.post(service), (503, b"\x08\x88\x27"))
            service.answer_with(garbage=True)
            status, body = self.post(service)
            with self.assertRaises(ValueError):
                describe(body, "LogResponse")  # Does not parse: the client keeps its default wait.
            self.assertEqual(len(service.requests()), 3)

    def test_encodes_a_negative_wait_in_ten_bytes(self):
        self.assertEqual(wait_response(-1), b"\x08" + b"\xff" * 9 + b"\x01")
        self.assertEqual(describe(wait_response(-1), "LogResponse"), "1: -1")

    def test_decodes_the_fields_that_the_client_fills(self):
        event = b"\x08\x2a" + field(6, field(1, b"\x08\x05")) + field(16, field(2, b"token"))
        request = b"\x10\xee\x0b" + field(3, event) + field(7, b"cookie")
        with LoggingService(Security.PLAIN) as service:
            self.post(service, request)
            text = describe(service.requests()[0].body)
        self.assertEqual(
            text.splitlines(),
            [
                "log_source: 1518",
                "log_event {",
                "  event_time_ms: 42",
                "  source_extension {",
                "    records {",
                "      1: 5",
                "    }",
                "  }",
                "  experiment_ids {",
                "    encrypted_blob: b'token'",
                "  }",
                "}",
                "brenmoss_cookie: 'cookie'",
            ],
        )


if __name__ == "__main__":
    unittest.main()
