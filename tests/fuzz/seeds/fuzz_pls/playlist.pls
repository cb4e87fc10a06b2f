[playlist]
NumberOfEntries=2
File1=/m/a.mp3
Title1=A
file2 = /m/b.ogg
Version=2
