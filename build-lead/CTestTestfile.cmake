# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build-lead
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("common")
subdirs("link")
subdirs("protocol")
subdirs("settings")
subdirs("sim")
subdirs("frontend")
subdirs("cli")
subdirs("po")
subdirs("tests")
subdirs("packaging")
