"""Serial Modbus framing of the simulated UPS: CRC-16/MODBUS, LRC, RTU and
ASCII frames, and the cutting of received bytes into request frames.

Written on its own, from the Modbus serial-line rules, so that a mistake in
the program's codec cannot hide behind a shared one.
"""

RTU = "RTU"
ASCII = "ASCII"

# Function codes whose requests and replies always travel in ASCII framing,
# whatever framing the slave uses otherwise (fault waves and debug blocks).
ALWAYS_ASCII = (105, 108)


def u16(body, i):
    """The big-endian word at byte offset i of a frame body."""
    return (body[i] << 8) | body[i + 1]


def crc16_modbus(data):
    """CRC-16/MODBUS (polynomial 0xA001 reflected, initial value 0xFFFF)."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            if crc & 1:
                crc = (crc >> 1) ^ 0xA001
            else:
                crc >>= 1
    return crc


def lrc(data):
    """Two's complement of the 8-bit sum of the bytes."""
    return (-sum(data)) & 0xFF


def encode_rtu(body):
    """The body (address, function code, data) followed by its CRC, low byte first."""
    crc = crc16_modbus(body)
    return bytes(body) + bytes((crc & 0xFF, crc >> 8))


def encode_ascii(body, lower=False):
    """':' + hexadecimal of body and LRC + CR LF."""
    text = (bytes(body) + bytes((lrc(body),))).hex()
    if not lower:
        text = text.upper()
    return b":" + text.encode("ascii") + b"\r\n"


def encode(body, framing, lower=False):
    return encode_ascii(body, lower) if framing == ASCII else encode_rtu(body)


class FrameError(Exception):
    """A received frame that fails its framing or checksum test."""


def decode_rtu(frame):
    """Body of an RTU frame without its CRC; FrameError when the CRC fails."""
    if len(frame) < 4:
        raise FrameError("RTU frame too short")
    body, crc = frame[:-2], frame[-2] | (frame[-1] << 8)
    if crc16_modbus(body) != crc:
        raise FrameError("bad CRC")
    return bytes(body)


def decode_ascii(frame):
    """Body of an ASCII frame without its LRC; FrameError on a bad frame.

    Hexadecimal digits are accepted in either case, as devices usually do."""
    if not frame.startswith(b":") or not frame.endswith(b"\r\n"):
        raise FrameError("ASCII frame without ':' or CR LF")
    text = frame[1:-2]
    if len(text) < 6 or len(text) % 2:   # address, function code, LRC at least
        raise FrameError("ASCII frame of odd or short length")
    try:
        raw = bytes.fromhex(text.decode("ascii"))
    except ValueError as exc:
        raise FrameError("ASCII frame with a non-hexadecimal character") from exc
    body, check = raw[:-1], raw[-1]
    if lrc(body) != check:
        raise FrameError("bad LRC")
    return body


HEX_DIGITS = frozenset(b"0123456789ABCDEFabcdef")


def ascii_so_far(buf):
    """Whether buf, which begins with ':', can be (the start of) an ASCII
    frame: hexadecimal digits up to CR LF. An RTU frame to slave 58 (0x3A,
    ':') fails this by its third byte at the latest, the first register's
    high byte (a function code may look like a digit)."""
    for i in range(1, len(buf)):
        byte = buf[i]
        if byte == 0x0D:
            return i + 1 == len(buf) or buf[i + 1] == 0x0A
        if byte not in HEX_DIGITS:
            return False
    return True


def checked_rtu(frames):
    """The frames when every one passes its CRC, else None."""
    for frame in frames:
        try:
            decode_rtu(frame)
        except FrameError:
            return None
    return frames


def rtu_request_length(buf):
    """Length of the RTU request at the start of buf, from its function code;
    None when the length cannot be told (unknown code or too few bytes)."""
    if len(buf) < 2:
        return None
    code = buf[1]
    if code in (1, 2, 3, 4, 5, 6, 65, 66, 101, 102, 105, 106, 108):
        return 8
    if code in (15, 16, 104):
        return 9 + buf[6] if len(buf) > 6 else None
    if code == 109:
        return 11
    return None


def split_rtu(buf):
    """Cuts a burst of RTU bytes into frames by the request lengths of their
    function codes; the rest is one frame when a length cannot be told."""
    frames = []
    while buf:
        length = rtu_request_length(buf)
        if length is None or length >= len(buf):
            frames.append(bytes(buf))
            break
        frames.append(bytes(buf[:length]))
        buf = buf[length:]
    return frames
