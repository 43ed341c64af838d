// The TMS9900 as its data manual describes it: a word machine whose
// registers stand in memory at the workspace pointer, status bits set by
// each instruction as the manual's table gives them.
#include "tms9900.h"

#include <cstdio>

// ---- the bus ----

uint8_t console_bus::read(uint16_t a) {
    if (a < 0x2000)
        return console_rom[a];
    if (a < 0x4000)
        return expansion ? low_ram[a - 0x2000] : 0;
    if (a >= 0x4000 && a < 0x6000) {
        if (cards_on.size() != 1)
            return 0;
        const auto card = cards.find(*cards_on.begin());
        const size_t at = a - 0x4000U;
        return card != cards.end() && at < card->second.size() ? card->second[at] : 0;
    }
    if (a >= 0x6000 && a < 0x8000) {
        const size_t at = bank * 0x2000 + (a - 0x6000U);
        return at < cartridge.size() ? cartridge[at] : 0;
    }
    if (a >= 0x8000 && a < 0x8400)
        return scratchpad[a & 0xFF];
    if (a >= 0xA000)
        return expansion ? high_ram[a - 0xA000] : 0;
    switch (a & 0xFC02) {
    case 0x8800: {   // VDP data: what the prefetch holds, then read ahead
        vdp_latched = false;
        const uint8_t v = vdp_prefetch;
        vdp_prefetch = vdp_ram[vdp_address & 0x3FFF];
        vdp_address = static_cast<uint16_t>((vdp_address + 1) & 0x3FFF);
        return v;
    }
    case 0x8802:   // VDP status
        vdp_latched = false;
        return 0;
    case 0x9800: {   // GROM data, read ahead likewise
        grom_high_next = true;
        const uint8_t v = grom_prefetch;
        grom_prefetch = grom[grom_address];
        grom_address = grom_next(grom_address);
        return v;
    }
    case 0x9802: {   // GROM address, high byte then low: one ahead
        const auto v = static_cast<uint8_t>(grom_high_next ? grom_address >> 8 : grom_address & 0xFF);
        grom_high_next = !grom_high_next;
        return v;
    }
    default:
        return 0;
    }
}

void console_bus::write(uint16_t a, uint8_t v) {
    if (a < 0x2000)
        return;
    if (a < 0x4000) {
        if (expansion)
            low_ram[a - 0x2000] = v;
        return;
    }
    if (a >= 0x6000 && a < 0x8000) {
        // The 378 latch takes the address bits, not the data.
        const size_t banks = cartridge.size() / 0x2000;
        if (banks > 0) {
            bank = ((a - 0x6000U) >> 1) & (banks - 1);
            ++bank_writes;
        }
        return;
    }
    if (a >= 0x8000 && a < 0x8400) {
        scratchpad[a & 0xFF] = v;
        return;
    }
    if (a >= 0xA000) {
        if (expansion)
            high_ram[a - 0xA000] = v;
        return;
    }
    switch (a & 0xFC02) {
    case 0x8400:   // the sound chip
    case 0x8402:
        sound.push_back(v);
        return;
    case 0x8C00:   // VDP data
        vdp_latched = false;
        vdp_ram[vdp_address & 0x3FFF] = v;
        vdp_prefetch = v;
        vdp_address = static_cast<uint16_t>((vdp_address + 1) & 0x3FFF);
        return;
    case 0x8C02:   // VDP address or register, low byte first
        if (!vdp_latched) {
            vdp_first = v;
            vdp_latched = true;
            return;
        }
        vdp_latched = false;
        if (v & 0x80) {
            vdp_reg[v & 0x07] = vdp_first;
            return;
        }
        vdp_address = static_cast<uint16_t>(((v & 0x3F) << 8) | vdp_first);
        if ((v & 0x40) == 0) {   // a read address: the VDP reads ahead
            vdp_prefetch = vdp_ram[vdp_address];
            vdp_address = static_cast<uint16_t>((vdp_address + 1) & 0x3FFF);
        }
        return;
    case 0x9C02:   // GROM address, high byte then low; then read ahead
        if (grom_high_next) {
            grom_address = static_cast<uint16_t>((grom_address & 0x00FF) | (v << 8));
        } else {
            grom_address = static_cast<uint16_t>((grom_address & 0xFF00) | v);
            grom_prefetch = grom[grom_address];
            grom_address = grom_next(grom_address);
        }
        grom_high_next = !grom_high_next;
        return;
    default:
        return;
    }
}

uint16_t console_bus::read_word(uint16_t a) {
    a &= 0xFFFE;
    // A port is a byte at its even address, read once.
    if (a >= 0x8400 && a < 0xA000)
        return static_cast<uint16_t>(read(a) << 8);
    return static_cast<uint16_t>(read(a) << 8 | read(static_cast<uint16_t>(a + 1)));
}

void console_bus::write_word(uint16_t a, uint16_t v) {
    a &= 0xFFFE;
    if ((a >= 0x8400 && a < 0xA000) || (a >= 0x6000 && a < 0x8000)) {
        write(a, static_cast<uint8_t>(v >> 8));
        return;
    }
    write(a, static_cast<uint8_t>(v >> 8));
    write(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v & 0xFF));
}

void console_bus::cru_write(unsigned bit, bool on) {
    // A card's bit 0: CRU address >800, >880 ... >F80 (base >1000 ... >1F00).
    if (bit < 0x800 || bit >= 0x1000 || (bit & 0x7F) != 0)
        return;
    const auto base = static_cast<uint16_t>(bit * 2);
    if (on)
        cards_on.insert(base);
    else
        cards_on.erase(base);
}

// ---- the CPU ----

// One instruction whose first word is `op` (X runs one this way).
void run_opcode(tms9900 &cpu, console_bus &bus, uint16_t op);

namespace {

// An operand: where it stands (a byte address for a byte operand).
struct operand {
    uint16_t address;
};

// Resolves operand field `t` (2 bits) and `reg` (4 bits): Rn, *Rn, @addr
// or @addr(Rn), *Rn+ (by 1 for bytes, 2 for words).
operand resolve(tms9900 &cpu, console_bus &bus, unsigned t, unsigned reg, bool byte) {
    const auto r_address = static_cast<uint16_t>(cpu.wp + 2 * reg);
    switch (t) {
    case 0:
        return {r_address};
    case 1:
        return {bus.read_word(r_address)};
    case 2: {
        const uint16_t word = bus.read_word(cpu.pc);
        cpu.pc = static_cast<uint16_t>(cpu.pc + 2);
        return {static_cast<uint16_t>(word + (reg == 0 ? 0 : bus.read_word(r_address)))};
    }
    default: {
        const uint16_t at = bus.read_word(r_address);
        bus.write_word(r_address, static_cast<uint16_t>(at + (byte ? 1 : 2)));
        return {at};
    }
    }
}

uint16_t read_operand(console_bus &bus, operand o, bool byte) {
    if (!byte)
        return bus.read_word(o.address);
    const uint16_t word = bus.read_word(o.address);
    return static_cast<uint16_t>((o.address & 1) ? word & 0xFF : word >> 8);
}

void write_operand(console_bus &bus, operand o, bool byte, uint16_t value) {
    if (!byte) {
        bus.write_word(o.address, value);
        return;
    }
    // (The TMS9900 reads the word first; reading here changes nothing.) A
    // port is one byte at its even address.
    const bool port = o.address >= 0x8400 && o.address < 0xA000;
    if (!port || (o.address & 1) == 0)
        bus.write(o.address, static_cast<uint8_t>(value));
}

// L>, A>, EQ against zero, for a word or a byte (in the high byte).
void compare_zero(tms9900 &cpu, uint16_t v, bool byte) {
    cpu.st &= static_cast<uint16_t>(~(tms9900::lgt | tms9900::agt | tms9900::eq));
    const auto signed_v = byte ? static_cast<int8_t>(v & 0xFF) : static_cast<int16_t>(v);
    const unsigned plain = byte ? (v & 0xFFU) : v;
    if (plain != 0)
        cpu.st |= tms9900::lgt;
    if (signed_v > 0)
        cpu.st |= tms9900::agt;
    if (plain == 0)
        cpu.st |= tms9900::eq;
}

void set_parity(tms9900 &cpu, uint16_t byte) {
    unsigned ones = 0;
    for (unsigned b = byte & 0xFF; b != 0; b >>= 1)
        ones += b & 1;
    if (ones & 1)
        cpu.st |= tms9900::parity;
    else
        cpu.st &= static_cast<uint16_t>(~tms9900::parity);
}

void set_bit(tms9900 &cpu, uint16_t bit, bool on) {
    if (on)
        cpu.st |= bit;
    else
        cpu.st &= static_cast<uint16_t>(~bit);
}

// a + b (or a - b when `subtract`), with C and OV as the manual gives them.
uint16_t add(tms9900 &cpu, uint16_t a, uint16_t b, bool byte, bool subtract) {
    const unsigned mask = byte ? 0xFF : 0xFFFF;
    const unsigned sign = byte ? 0x80 : 0x8000;
    a = static_cast<uint16_t>(a & mask);
    b = static_cast<uint16_t>(b & mask);
    const unsigned operand_b = subtract ? ((~b + 1U) & mask) : b;
    const unsigned sum = a + operand_b;
    // For subtraction the TMS9900's carry is "no borrow": set when b <= a,
    // and always set for b = 0.
    const bool carry = subtract ? b <= a : sum > mask;
    const unsigned result = sum & mask;
    const bool over = subtract ? ((a ^ b) & (a ^ result) & sign) != 0 : (~(a ^ b) & (a ^ result) & sign) != 0;
    set_bit(cpu, tms9900::carry, carry);
    set_bit(cpu, tms9900::overflow, over);
    return static_cast<uint16_t>(result);
}

// C and CB: L>, A>, EQ of a against b.
void compare(tms9900 &cpu, uint16_t a, uint16_t b, bool byte) {
    cpu.st &= static_cast<uint16_t>(~(tms9900::lgt | tms9900::agt | tms9900::eq));
    const unsigned ua = byte ? a & 0xFFU : a;
    const unsigned ub = byte ? b & 0xFFU : b;
    const int sa = byte ? static_cast<int8_t>(ua) : static_cast<int16_t>(ua);
    const int sb = byte ? static_cast<int8_t>(ub) : static_cast<int16_t>(ub);
    if (ua > ub)
        cpu.st |= tms9900::lgt;
    if (sa > sb)
        cpu.st |= tms9900::agt;
    if (ua == ub)
        cpu.st |= tms9900::eq;
}

// A context switch: new workspace and pc from the vector at `vector`,
// the old WP, PC and ST in the new R13, R14, R15.
void context_switch(tms9900 &cpu, console_bus &bus, uint16_t new_wp, uint16_t new_pc) {
    const uint16_t old_wp = cpu.wp;
    const uint16_t old_pc = cpu.pc;
    cpu.wp = new_wp;
    cpu.set_reg(bus, 13, old_wp);
    cpu.set_reg(bus, 14, old_pc);
    cpu.set_reg(bus, 15, cpu.st);
    cpu.pc = new_pc;
}

void format_one(tms9900 &cpu, console_bus &bus, uint16_t op) {
    const unsigned code = op >> 12;
    const bool byte = (code & 1) != 0;
    const operand s = resolve(cpu, bus, (op >> 4) & 3, op & 15, byte);
    const uint16_t src = read_operand(bus, s, byte);
    const operand d = resolve(cpu, bus, (op >> 10) & 3, (op >> 6) & 15, byte);
    const uint16_t dst = read_operand(bus, d, byte);
    uint16_t result = 0;
    switch (code & 0xE) {
    case 0x4:   // SZC, SZCB
        result = static_cast<uint16_t>(dst & ~src);
        break;
    case 0x6:   // S, SB
        result = add(cpu, dst, src, byte, true);
        break;
    case 0x8:   // C, CB
        compare(cpu, src, dst, byte);
        if (byte)
            set_parity(cpu, src);
        return;
    case 0xA:   // A, AB
        result = add(cpu, dst, src, byte, false);
        break;
    case 0xC:   // MOV, MOVB
        result = src;
        break;
    default:   // SOC, SOCB
        result = static_cast<uint16_t>(dst | src);
        break;
    }
    compare_zero(cpu, result, byte);
    if (byte)
        set_parity(cpu, result);
    write_operand(bus, d, byte, result);
}

bool jump_taken(const tms9900 &cpu, unsigned code) {
    const bool l = cpu.st & tms9900::lgt, a = cpu.st & tms9900::agt, e = cpu.st & tms9900::eq;
    const bool c = cpu.st & tms9900::carry, o = cpu.st & tms9900::overflow, p = cpu.st & tms9900::parity;
    switch (code) {
    case 0x0:
        return true;   // JMP
    case 0x1:
        return !a && !e;   // JLT
    case 0x2:
        return !l || e;   // JLE
    case 0x3:
        return e;   // JEQ
    case 0x4:
        return l || e;   // JHE
    case 0x5:
        return a;   // JGT
    case 0x6:
        return !e;   // JNE
    case 0x7:
        return !c;   // JNC
    case 0x8:
        return c;   // JOC
    case 0x9:
        return !o;   // JNO
    case 0xA:
        return !l && !e;   // JL
    case 0xB:
        return l && !e;   // JH
    default:
        return p;   // JOP
    }
}

void single(tms9900 &cpu, console_bus &bus, uint16_t op) {
    const unsigned kind = (op >> 6) & 0xF;
    const operand o = resolve(cpu, bus, (op >> 4) & 3, op & 15, false);
    const uint16_t v = kind == 0x1 ? 0 : read_operand(bus, o, false);   // B reads nothing it needs
    uint16_t r = v;
    switch (kind) {
    case 0x0: {   // BLWP
        const uint16_t new_wp = bus.read_word(o.address);
        const uint16_t new_pc = bus.read_word(static_cast<uint16_t>(o.address + 2));
        context_switch(cpu, bus, new_wp, new_pc);
        return;
    }
    case 0x1:   // B
        cpu.pc = o.address;
        return;
    case 0x2:   // X: the operand runs as an instruction; any words it
                // takes follow the X's own
        run_opcode(cpu, bus, v);
        return;
    case 0x3:   // CLR
        bus.write_word(o.address, 0);
        return;
    case 0x4:   // NEG
        r = add(cpu, 0, v, false, true);
        break;
    case 0x5:   // INV
        r = static_cast<uint16_t>(~v);
        break;
    case 0x6:   // INC
        r = add(cpu, v, 1, false, false);
        break;
    case 0x7:   // INCT
        r = add(cpu, v, 2, false, false);
        break;
    case 0x8:   // DEC
        r = add(cpu, v, 1, false, true);
        break;
    case 0x9:   // DECT
        r = add(cpu, v, 2, false, true);
        break;
    case 0xA:   // BL
        cpu.set_reg(bus, 11, cpu.pc);
        cpu.pc = o.address;
        return;
    case 0xB:   // SWPB
        bus.write_word(o.address, static_cast<uint16_t>(v << 8 | v >> 8));
        return;
    case 0xC:   // SETO
        bus.write_word(o.address, 0xFFFF);
        return;
    default: {   // ABS: status from the operand, then its absolute value
        compare_zero(cpu, v, false);
        set_bit(cpu, tms9900::overflow, v == 0x8000);
        if (v & 0x8000) {
            const uint16_t keep = cpu.st & (tms9900::lgt | tms9900::agt | tms9900::eq);
            r = add(cpu, 0, v, false, true);
            cpu.st = static_cast<uint16_t>((cpu.st & ~(tms9900::lgt | tms9900::agt | tms9900::eq)) | keep);
            set_bit(cpu, tms9900::overflow, v == 0x8000);
        }
        bus.write_word(o.address, r);
        return;
    }
    }
    compare_zero(cpu, r, false);
    bus.write_word(o.address, r);
}

void immediate(tms9900 &cpu, console_bus &bus, uint16_t op) {
    const unsigned reg = op & 15;
    const auto word_at_pc = [&] {
        const uint16_t w = bus.read_word(cpu.pc);
        cpu.pc = static_cast<uint16_t>(cpu.pc + 2);
        return w;
    };
    switch (op & 0xFFE0) {
    case 0x0200: {   // LI
        const uint16_t v = word_at_pc();
        cpu.set_reg(bus, reg, v);
        compare_zero(cpu, v, false);
        return;
    }
    case 0x0220: {   // AI
        const uint16_t v = add(cpu, cpu.reg(bus, reg), word_at_pc(), false, false);
        cpu.set_reg(bus, reg, v);
        compare_zero(cpu, v, false);
        return;
    }
    case 0x0240: {   // ANDI
        const auto v = static_cast<uint16_t>(cpu.reg(bus, reg) & word_at_pc());
        cpu.set_reg(bus, reg, v);
        compare_zero(cpu, v, false);
        return;
    }
    case 0x0260: {   // ORI
        const auto v = static_cast<uint16_t>(cpu.reg(bus, reg) | word_at_pc());
        cpu.set_reg(bus, reg, v);
        compare_zero(cpu, v, false);
        return;
    }
    case 0x0280:   // CI
        compare(cpu, cpu.reg(bus, reg), word_at_pc(), false);
        return;
    case 0x02A0:   // STWP
        cpu.set_reg(bus, reg, cpu.wp);
        return;
    case 0x02C0:   // STST
        cpu.set_reg(bus, reg, cpu.st);
        return;
    case 0x02E0:   // LWPI
        cpu.wp = word_at_pc();
        return;
    case 0x0300:   // LIMI
        cpu.st = static_cast<uint16_t>((cpu.st & 0xFFF0) | (word_at_pc() & 0x000F));
        return;
    case 0x0340:   // IDLE
        cpu.idle = true;
        return;
    case 0x0360:   // RSET: the mask cleared
        cpu.st &= 0xFFF0;
        return;
    case 0x0380:   // RTWP
        cpu.st = cpu.reg(bus, 15);
        cpu.pc = cpu.reg(bus, 14);
        cpu.wp = cpu.reg(bus, 13);
        return;
    case 0x03A0:   // CKON, CKOF, LREX: external lines, nothing here
    case 0x03C0:
    case 0x03E0:
        return;
    default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "illegal opcode >%04X at >%04X", op, static_cast<unsigned>(cpu.pc - 2));
    cpu.fault = text;
}

void shift(tms9900 &cpu, console_bus &bus, uint16_t op) {
    const unsigned reg = op & 15;
    unsigned count = (op >> 4) & 15;
    if (count == 0)
        count = cpu.reg(bus, 0) & 15;
    if (count == 0)
        count = 16;
    uint16_t v = cpu.reg(bus, reg);
    bool carry = false;
    bool over = false;
    const uint16_t sign = v & 0x8000;
    for (unsigned k = 0; k < count; ++k) {
        switch (op & 0xFF00) {
        case 0x0800:   // SRA
            carry = v & 1;
            v = static_cast<uint16_t>((v >> 1) | (v & 0x8000));
            break;
        case 0x0900:   // SRL
            carry = v & 1;
            v = static_cast<uint16_t>(v >> 1);
            break;
        case 0x0A00:   // SLA: overflow when the sign changes at any step
            carry = (v & 0x8000) != 0;
            v = static_cast<uint16_t>(v << 1);
            over = over || (v & 0x8000) != sign;
            break;
        default:   // SRC
            carry = v & 1;
            v = static_cast<uint16_t>((v >> 1) | (carry ? 0x8000 : 0));
            break;
        }
    }
    cpu.set_reg(bus, reg, v);
    compare_zero(cpu, v, false);
    set_bit(cpu, tms9900::carry, carry);
    if ((op & 0xFF00) == 0x0A00)
        set_bit(cpu, tms9900::overflow, over);
}

}   // namespace

void run_opcode(tms9900 &cpu, console_bus &bus, uint16_t op) {
    if (op >= 0x4000) {
        format_one(cpu, bus, op);
        return;
    }
    if (op >= 0x2000) {
        const unsigned kind = (op >> 10) & 7;
        const unsigned dreg = (op >> 6) & 15;
        if (kind == 4 || kind == 5) {   // LDCR, STCR: no CRU devices here
            const unsigned count = (dreg == 0 ? 16 : dreg);
            const bool byte = count <= 8;
            const operand s = resolve(cpu, bus, (op >> 4) & 3, op & 15, byte);
            const uint16_t v = read_operand(bus, s, byte);
            if (kind == 5)
                write_operand(bus, s, byte, 0);
            compare_zero(cpu, kind == 5 ? 0 : v, byte);
            if (byte)
                set_parity(cpu, kind == 5 ? 0 : v);
            return;
        }
        const operand s = resolve(cpu, bus, (op >> 4) & 3, op & 15, false);
        const uint16_t src = read_operand(bus, s, false);
        const uint16_t d = cpu.reg(bus, dreg);
        switch (kind) {
        case 0:   // COC: EQ when every bit of the source is set in Rd
            set_bit(cpu, tms9900::eq, (src & d) == src);
            return;
        case 1:   // CZC: EQ when every bit of the source is clear in Rd
            set_bit(cpu, tms9900::eq, (src & d) == 0);
            return;
        case 2: {   // XOR
            const auto r = static_cast<uint16_t>(src ^ d);
            cpu.set_reg(bus, dreg, r);
            compare_zero(cpu, r, false);
            return;
        }
        case 3: {   // XOP: vector at >0040 + 4n, the operand's address in R11
            const uint16_t vector = static_cast<uint16_t>(0x40 + 4 * dreg);
            const uint16_t new_wp = bus.read_word(vector);
            const uint16_t new_pc = bus.read_word(static_cast<uint16_t>(vector + 2));
            context_switch(cpu, bus, new_wp, new_pc);
            cpu.set_reg(bus, 11, s.address);
            cpu.st |= tms9900::xop;
            return;
        }
        case 6: {   // MPY: Rd, Rd+1 = Rd * source
            const uint32_t product = static_cast<uint32_t>(d) * src;
            cpu.set_reg(bus, dreg, static_cast<uint16_t>(product >> 16));
            cpu.set_reg(bus, (dreg + 1) & 15, static_cast<uint16_t>(product & 0xFFFF));
            return;
        }
        default: {   // DIV: Rd:Rd+1 / source; overflow when it would not fit
            if (src <= d) {
                cpu.st |= tms9900::overflow;
                return;
            }
            cpu.st &= static_cast<uint16_t>(~tms9900::overflow);
            const uint32_t dividend = static_cast<uint32_t>(d) << 16 | cpu.reg(bus, (dreg + 1) & 15);
            cpu.set_reg(bus, dreg, static_cast<uint16_t>(dividend / src));
            cpu.set_reg(bus, (dreg + 1) & 15, static_cast<uint16_t>(dividend % src));
            return;
        }
        }
    }
    if (op >= 0x1000) {
        const unsigned code = (op >> 8) & 0xF;
        if (code >= 0xD) {   // SBO, SBZ; TB reads 0
            const auto bit = static_cast<unsigned>((cpu.reg(bus, 12) >> 1) + static_cast<int8_t>(op & 0xFF)) & 0x7FFF;
            if (code == 0xF)
                cpu.st &= static_cast<uint16_t>(~tms9900::eq);
            else
                bus.cru_write(bit, code == 0xD);
            return;
        }
        if (jump_taken(cpu, code)) {
            const auto offset = static_cast<int8_t>(op & 0xFF);
            cpu.pc = static_cast<uint16_t>(cpu.pc + 2 * offset);
        }
        return;
    }
    if (op >= 0x0800) {
        shift(cpu, bus, op);
        return;
    }
    if (op >= 0x0400) {
        single(cpu, bus, op);
        return;
    }
    immediate(cpu, bus, op);
}

void tms9900::step(console_bus &bus) {
    const auto trap = traps.find(pc);
    if (trap != traps.end()) {
        ++executed;
        trap->second(*this, bus);
        return;
    }
    const uint16_t op = bus.read_word(pc);
    pc = static_cast<uint16_t>(pc + 2);
    ++executed;
    run_opcode(*this, bus, op);
}

bool tms9900::run_until(console_bus &bus, uint16_t until, uint64_t most) {
    for (uint64_t n = 0; n < most; ++n) {
        if (pc == until)
            return true;
        if (idle || !fault.empty())
            return false;
        step(bus);
    }
    return pc == until;
}
