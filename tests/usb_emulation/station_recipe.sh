# Sourced by the station's emulated-USB tests: writes recipe.ini into the
# current folder, firmware 5.4 from the day scenario's HEX file (with its
# pinned hash) and the day's settings, for hardware 5001.
# usage: write_station_recipe SCENARIO_DIR
write_station_recipe() {
  local scenarios=$1 sha
  sha=$(sha256sum "$scenarios/station-firmware.hex" | cut -d' ' -f1)
  cat >recipe.ini <<INI
[recipe]
name=Emulated
hardwareId=5001
[firmware]
file=$scenarios/station-firmware.hex
sha256=$sha
version=5.4
[settings]
file=$scenarios/station-settings.ini
INI
}
