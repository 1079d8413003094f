#!/usr/bin/perl
# Prints where a Windows shortcut (.lnk, [MS-SHLLINK]) points: its target's
# local path, a tab, and its arguments. What Explorer starts on a click.
#   lnk_target.pl FILE.lnk
use strict;
use warnings;
use Encode qw(decode);

open(my $fh, '<:raw', $ARGV[0]) or die "lnk_target: $ARGV[0]: $!\n";
my $lnk = do { local $/; <$fh> };
die "lnk_target: $ARGV[0] is no shell link\n"
  unless length($lnk) >= 76 && unpack('V', $lnk) == 0x4C;
my $flags = unpack('V', substr($lnk, 0x14, 4));
my $at = 76;
$at += 2 + unpack('v', substr($lnk, $at, 2)) if $flags & 0x01;    # HasLinkTargetIDList
my $target = '';
if ($flags & 0x02) {                                               # HasLinkInfo
  my ($size, $header, $info_flags, undef, $base) = unpack('V5', substr($lnk, $at, 20));
  if ($info_flags & 1) {                                           # VolumeIDAndLocalBasePath
    ($target) = unpack('Z*', substr($lnk, $at + $base));
  }
  $at += $size;
}
# StringData: name, relative path, working dir, arguments, icon, each a
# count of characters (UTF-16 when IsUnicode) without a terminating zero
# (Wine counts one; it is dropped here).
my $unicode = $flags & 0x80;
my %string;
for my $which ([0x04, 'name'], [0x08, 'relative'], [0x10, 'workdir'], [0x20, 'arguments'], [0x40, 'icon']) {
  next unless $flags & $which->[0];
  my $count = unpack('v', substr($lnk, $at, 2));
  my $bytes = substr($lnk, $at + 2, $unicode ? 2 * $count : $count);
  $at += 2 + length($bytes);
  my $text = $unicode ? decode('UTF-16LE', $bytes) : $bytes;
  $text =~ s/\0+$//;
  $string{$which->[1]} = $text;
}
binmode(STDOUT, ':encoding(UTF-8)');
print $target, "\t", ($string{arguments} // ''), "\n";
